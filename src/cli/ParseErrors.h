// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The parser's own messages in the user's language. CLI11 builds its messages in
// English from a few fixed templates and keeps no other trace of them, so the message is
// matched against those templates and rebuilt from the catalogue's form of the template
// with the same pieces (option names and what the user typed stay as given). Under the
// C locale the rebuilt text is CLI11's, byte for byte; a message that matches no
// template (our own, already translated, or a template of a later CLI11) is kept.

#include <string>

std::string TranslateParseError(const std::string& message);
