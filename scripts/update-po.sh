#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Extracts the texts to translate into po/quorvel.pot (from the sources listed in
# po/POTFILES, the desktop entry, the metainfo and the help page) and merges it into every po/<lang>.po.
# Run after changing a shown text; then translate what msgmerge marks new or fuzzy.
# With --check, changes nothing and fails when a text of the sources is missing from
# the template or a catalogue lacks a translation of one.
set -euo pipefail
cd "$(dirname "$0")/.."

version="$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
common=(--from-code=UTF-8 --add-comments=TRANSLATORS: --package-name=quorvel --package-version="$version"
        --msgid-bugs-address=https://quorvel.org/ --sort-by-file --add-location=file --no-wrap)
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

xgettext "${common[@]}" --language=C++ --keyword=_ --keyword=N_ --keyword=Translate \
  --keyword=TranslatePlural:1,2 --files-from=po/POTFILES -o "$tmp/code.pot"
xgettext "${common[@]}" --language=Desktop -o "$tmp/desktop.pot" data/org.quorvel.Quorvel.desktop
# The file managers' menu entries: keyfiles like the desktop entry (Caja's with tooltips),
# and the Nautilus extension.
xgettext "${common[@]}" --language=Desktop --keyword=Tooltip -o "$tmp/menus.pot" \
  data/file-managers/*.nemo_action data/file-managers/*.desktop
xgettext "${common[@]}" --language=Python -o "$tmp/nautilus.pot" data/file-managers/quorvel-nautilus.py
xgettext "${common[@]}" --its=po/its/quorvel-metainfo.its -o "$tmp/metainfo.pot" data/org.quorvel.Quorvel.metainfo.xml
# The help page's paragraphs, as po4a reads them when it writes each language's page.
po4a-updatepo --format xhtml --master data/quorvel.html --master-charset UTF-8 --po "$tmp/help.pot" \
  --wrap-po no --msgid-bugs-address https://quorvel.org/ --option "untranslated=<style> <title>" >/dev/null 2>&1
msgcat --use-first --no-wrap --add-location=file "$tmp/code.pot" "$tmp/desktop.pot" "$tmp/menus.pot" "$tmp/nautilus.pot" "$tmp/metainfo.pot" "$tmp/help.pot" -o "$tmp/quorvel.pot"

# The manual pages' paragraphs go to catalogues of their own, po/man/<lang>.po for the
# languages of po/man/LINGUAS, being long; po4a reads each scdoc source as Markdown-like
# text, without its first line and licence comments (cmake/TranslatedManPage.cmake).
mkdir -p "$tmp/man"
masters=()
for page in man/*.scd; do
  sed '1d; /^;/d' "$page" > "$tmp/$page"
  masters+=(--master "$page")
done
(cd "$tmp" && po4a-updatepo --format text --option markdown "${masters[@]}" --master-charset UTF-8 \
   --po man.pot --wrap-po no --msgid-bugs-address https://quorvel.org/ --package-name quorvel \
   --package-version "$version" >/dev/null 2>&1)
msgcat --no-wrap --add-location=file "$tmp/man.pot" -o "$tmp/quorvel-man.pot"
man_languages="$(grep -v -e "^#" -e "^$" po/man/LINGUAS || true)"

if [ "${1:-}" = "--check" ]; then
  status=0
  msgcmp --use-untranslated po/quorvel.pot "$tmp/quorvel.pot" || { echo "po/quorvel.pot is out of date: run scripts/update-po.sh" >&2; status=1; }
  while read -r lang; do
    msgcmp po/"$lang".po "$tmp/quorvel.pot" || status=1
  done < <(grep -v -e "^#" -e "^$" po/LINGUAS)
  msgcmp --use-untranslated po/man/quorvel-man.pot "$tmp/quorvel-man.pot" || { echo "po/man/quorvel-man.pot is out of date: run scripts/update-po.sh" >&2; status=1; }
  for lang in $man_languages; do
    msgcmp po/man/"$lang".po "$tmp/quorvel-man.pot" || status=1
  done
  exit $status
fi

cp "$tmp/quorvel.pot" po/quorvel.pot
while read -r lang; do
  [ -f po/"$lang".po ] || msginit --no-translator --no-wrap --locale="$lang".UTF-8 -i po/quorvel.pot -o po/"$lang".po
  msgmerge --quiet --update --backup=none --no-wrap po/"$lang".po po/quorvel.pot
done < <(grep -v -e "^#" -e "^$" po/LINGUAS)
cp "$tmp/quorvel-man.pot" po/man/quorvel-man.pot
for lang in $man_languages; do
  [ -f po/man/"$lang".po ] || msginit --no-translator --no-wrap --locale="$lang".UTF-8 -i po/man/quorvel-man.pot -o po/man/"$lang".po
  msgmerge --quiet --update --backup=none --no-wrap po/man/"$lang".po po/man/quorvel-man.pot
done
