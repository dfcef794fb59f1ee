#!/bin/sh
# Runs moc without the include paths automoc hands it. With them moc reads every Qt header a file
# includes, to expand macros our classes never use: about 4 s a header against 0.1 s, for the
# same output.
moc=$1
shift
for arg in "$@"; do
    shift
    case $arg in
    -I*) ;;
    *) set -- "$@" "$arg" ;;
    esac
done
exec "$moc" "$@"
