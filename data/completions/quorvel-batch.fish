# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# fish completion for quorvel-batch. The option list is checked against
# `quorvel-batch --help` by the tests (tests/cli/completions-test.sh).

# Pictures (any letter case) and folders under the word being completed.
function __quorvel_batch_pictures
    set -l token (commandline -ct)
    for entry in $token*
        if test -d $entry
            echo $entry/
        else if string match -qri '\.jpe?g$' -- $entry
            echo $entry
        end
    end
end

complete -c quorvel-batch -f -a '(__quorvel_batch_pictures)'
complete -c quorvel-batch -l size -x -a 'small medium large' -d 'resize to SIZE'
complete -c quorvel-batch -l no-resize -d 'do not resize'
complete -c quorvel-batch -l fit -d 'fit the picture in SIZE with its aspect kept'
complete -c quorvel-batch -l no-enlarge -d 'leave a picture already inside SIZE at its size'
complete -c quorvel-batch -l filter -x -a 'nearest smooth' -d 'resize with FILTER'
complete -c quorvel-batch -l date -x -d 'stamp the date through FORMAT (MM, DD, YY, yyyy)'
complete -c quorvel-batch -l no-date -d 'no date caption'
complete -c quorvel-batch -l caption -x -d 'stamp TEXT after the date'
complete -c quorvel-batch -l no-caption -d 'no caption text'
complete -c quorvel-batch -l backup -d 'keep the untouched file as orig-<name>'
complete -c quorvel-batch -l no-backup -d 'keep no backup'
complete -c quorvel-batch -l date-from -x -a 'taken today' -d 'the date caption day: taken or today'
complete -c quorvel-batch -l quality -x -d 'JPEG quality of a resized picture, 1 to 100'
complete -c quorvel-batch -l caption-quality -x -d 'JPEG quality of a captioned picture, 1 to 100'
complete -c quorvel-batch -l keep-metadata -d 'keep the EXIF, XMP and IPTC data and the comment, without the GPS location'
complete -c quorvel-batch -l keep-gps -d 'with --keep-metadata, keep the GPS location too'
complete -c quorvel-batch -l output-dir -x -a '(__fish_complete_directories)' -d 'write each result to DIR under its own name'
complete -c quorvel-batch -l overwrite -d 'with --output-dir or --convert, replace an existing file of the result\'s name'
complete -c quorvel-batch -l convert -d 'write each HEIC, HEIF, AVIF, WebP, PNG or TIFF picture as a new STEM.jpg'
complete -c quorvel-batch -l sampling -x -a '4:4:4 4:2:2 4:2:0' -d 'write colour at MODE'
complete -c quorvel-batch -l beside -d "take --output-dir from each FILE's folder; alone, a folder Resized beside each FILE"
complete -c quorvel-batch -l lossless -d 'paint the caption into the blocks it touches and keep every other block exactly'
complete -c quorvel-batch -l lossless-align -d 'with --lossless, grow the caption box to whole blocks'
complete -c quorvel-batch -l caption-corner -x -a 'top-left top-right bottom-left bottom-right' -d 'put the caption in CORNER'
complete -c quorvel-batch -l caption-size -x -d 'letters SIZE high, in pixels or a percentage of the shorter side'
complete -c quorvel-batch -l caption-color -x -d 'draw the caption letters in COLOUR'
complete -c quorvel-batch -l caption-background -x -a 'none black white' -d 'fill the caption box with COLOUR, or none'
complete -c quorvel-batch -l caption-margin -x -d 'keep the caption box N pixels from the edges'
complete -c quorvel-batch -l caption-fields -d 'expand {name}, {camera}, {taken} and {exposure} from each photo'
complete -c quorvel-batch -l restore -d 'put each FILE back as it was before its last backed-up run'
complete -c quorvel-batch -l no-settings -d 'start from nothing ticked instead of the saved options'
complete -c quorvel-batch -l dpi -x -d 'measure the caption point size at N dots per inch'
complete -c quorvel-batch -l files-from -r -F -d 'read entries from FILE, one per line'
complete -c quorvel-batch -s 0 -l null -d 'entries in --files-from end with NUL'
complete -c quorvel-batch -s j -l jobs -x -d 'work on N files at once'
complete -c quorvel-batch -s n -l dry-run -d 'say what would happen to each entry; touch nothing'
complete -c quorvel-batch -s q -l quiet -d 'print failures only'
complete -c quorvel-batch -s r -l recursive -d 'walk each folder FILE and its subfolders for JPEG files'
complete -c quorvel-batch -l follow-links -d 'with --recursive, follow links to folders'
complete -c quorvel-batch -l json -d 'report each entry as a line of JSON on standard output'
complete -c quorvel-batch -l keep-time -d 'give each rewritten picture back its modification and access times'
complete -c quorvel-batch -l notify -d 'show the progress and the outcome as a desktop notification too'
complete -c quorvel-batch -s h -l help -d 'display this help and exit'
complete -c quorvel-batch -l version -d 'output version information and exit'
