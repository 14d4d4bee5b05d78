#!/bin/sh
# The folvane command: the editor, making its album folder where it is started.
exec /usr/lib/folvane/Folvane "$@"
