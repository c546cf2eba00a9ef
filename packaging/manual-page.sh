#!/usr/bin/env bash
# Writes a program's manual page from its own --help text, so that the page cannot drift from the
# program: the usage lines become the synopsis, plain paragraphs the description, a line ending in
# ":" a section ("options:" gives OPTIONS), and the indented lines under it tagged paragraphs (the
# tag, then after two spaces, or on the next and deeper line, its text). Each subcommand named
# after the output adds its own --help as a subsection. Dated by SOURCE_DATE_EPOCH; gzipped.
#
#   manual-page.sh PROGRAM NAME SUMMARY VERSION OUTPUT.1.gz [SUBCOMMAND...]
set -euo pipefail
export LC_ALL=C.UTF-8

program=$1 name=$2 summary=$3 version=$4 output=$5
shift 5
: "${SOURCE_DATE_EPOCH:?the page is dated by SOURCE_DATE_EPOCH}"

# One line of text as roff: backslashes shown as such, every hyphen a minus (options are typed
# with it), and nothing at the start of a line that roff would take for a request.
roff() {
    local text=${1//\\/\\e}
    text=${text//-/\\-}
    [[ $text == [.\']* ]] && text="\\&$text"
    printf '%s' "$text"
}

# The roff for a help text on standard input; $1 is "top" (sections are .SH) or "nested".
convert() {
    local level=$1 state=start line next heading
    local -a lines
    mapfile -t lines
    for ((i = 0; i < ${#lines[@]}; i++)); do
        line=${lines[i]}
        next=${lines[i + 1]:-}
        if [[ $line =~ ^usage:\ (.*)$ ]]; then
            [ "$level" = top ] && echo ".SH SYNOPSIS"
            echo ".nf"
            roff "${BASH_REMATCH[1]}"; echo
            state=usage
        elif [ "$state" = usage ] && [[ $line =~ ^\ +(.*)$ ]]; then
            roff "${BASH_REMATCH[1]}"; echo
        elif [ -z "$line" ]; then
            if [ "$state" = usage ]; then
                echo ".fi"
                [ "$level" = top ] && echo ".SH DESCRIPTION"
            fi
            state=blank
        elif [ "$state" != text ] && [[ $line =~ ^([^\ ].*):$ ]]; then
            if [ "$level" = top ]; then
                heading=${BASH_REMATCH[1]^^}
                echo ".SH \"$heading\""
            else
                echo ".PP"; echo ".B \"$(roff "${BASH_REMATCH[1]}")\""
            fi
            state=heading
        elif [[ $line =~ ^\ \ ([^\ ].*[^\ ])\ \ +([^\ ].*)$ ]]; then
            echo ".TP"; echo ".B \"$(roff "${BASH_REMATCH[1]}")\""
            roff "${BASH_REMATCH[2]}"; echo
            state=indented
        elif [[ $next == "   "* && $line =~ ^\ \ ([^\ ].*)$ ]]; then
            echo ".TP"; echo ".B \"$(roff "${BASH_REMATCH[1]}")\""
            state=tag
        elif [[ $line =~ ^\ +([^\ ].*)$ ]]; then
            [ "$state" = indented ] || [ "$state" = tag ] || echo ".IP"
            roff "${BASH_REMATCH[1]}"; echo
            state=indented
        else
            [ "$state" = text ] || echo ".PP"
            roff "$line"; echo
            state=text
        fi
    done
    if [ "$state" = usage ]; then echo ".fi"; fi
}

help_of() {
    local help
    help=$("$program" "$@" --help) || { echo "manual-page: $program $* --help failed" >&2; exit 1; }
    [[ $help == usage:* ]] || { echo "manual-page: $program $* --help gave no usage" >&2; exit 1; }
    printf '%s\n' "$help"
}

page() {
    echo ".TH $(roff "$name") 1 $(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d) \"quelt-native $version\" \"User Commands\""
    echo ".SH NAME"
    echo "$(roff "$name") \\- $(roff "$summary")"
    help_of | convert top
    for subcommand in "$@"; do
        echo ".SS \"$(roff "$name $subcommand")\""
        help_of "$subcommand" | convert nested
    done
}

page "$@" >"${output%.gz}"
gzip -9n -f "${output%.gz}"
