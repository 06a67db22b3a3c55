// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The texts a user reads, in the language of the user's locale, from the message
// catalogues of the text domain "quorvel" (gettext). English is the source text: under
// the C locale, or for a language without a catalogue, every text comes back byte for
// byte as written. Qt-free, so the window, quorvel-batch and every layer below them
// translate through the same catalogues.
//
// Never translated: what the user types (the caption, the date pattern), the settings
// file's section and keys, and option names.

#include <string>

// Marks a literal for the catalogue where it is only held (a form description); the
// text is translated where it is shown.
#define N_(text) text
// The text in the user's language.
#define _(text) Translate(text)

// The catalogue's text for an English one; the same pointer when there is none. The
// empty text stays empty (gettext would give the catalogue's header).
const char* Translate(const char* text) __attribute__((format_arg(1)));
// The form for count: English takes singular for 1 and plural otherwise; a catalogue
// takes its language's plural rule.
const char* TranslatePlural(const char* singular, const char* plural, unsigned long count)
    __attribute__((format_arg(1))) __attribute__((format_arg(2)));

// printf into a string. Catalogues may reorder the arguments ("%2$s ... %1$s").
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Takes the user's locale from the environment (setlocale(LC_ALL, "")) and binds the
// catalogues, UTF-8 encoded, at CatalogueFolder(). Both programs call it first thing;
// calling it again (tests changing LANGUAGE) makes the new language take effect.
void StartTranslations();

// The language of the catalogue the texts come from ("de", "pt_BR"), as its header
// names it; empty when the texts are the English source.
std::string CatalogueLanguage();

// Whether a language ("ar", "he_IL") is written right to left.
bool IsRightToLeft(const std::string& language);

// Where the catalogues <folder>/<language>/LC_MESSAGES/quorvel.mo are: QUORVEL_LOCALEDIR
// when set (tests, a build elsewhere); else <folder>/share/locale for the nearest
// folder above the program that has it (<prefix> for <prefix>/bin/<program>, the build
// folder for a program inside the build tree); else the configured install location.
std::string CatalogueFolder();
