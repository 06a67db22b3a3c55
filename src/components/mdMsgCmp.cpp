// The message hook registry; filled in by its own change.
