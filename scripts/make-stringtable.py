#!/usr/bin/env python3
"""Writes the embedded string table from its readable UTF-8 source.

The launcher embeds resources/strings/stringtable.ini as UTF-16LE text that starts with a
byte-order mark and ends every line with CR LF. That file is what ships; it is generated from
resources/strings/stringtable.utf8.ini (UTF-8, LF line ends, the same characters otherwise), so
changes can be reviewed as text. Run this after editing the source and commit both files.

  scripts/make-stringtable.py          rewrite the UTF-16LE file
  scripts/make-stringtable.py --check  exit 1 when the UTF-16LE file is out of date
"""

import argparse
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE = ROOT / "resources" / "strings" / "stringtable.utf8.ini"
TARGET = ROOT / "resources" / "strings" / "stringtable.ini"


def encode(text: str) -> bytes:
    """UTF-8 source text to the embedded form; raises ValueError on text it cannot carry."""
    if "\r" in text or "\0" in text:
        raise ValueError("the source must use LF line ends and hold no NUL")
    if text.startswith("\ufeff"):
        raise ValueError("the source must not start with a byte-order mark; one is added")
    if not text.endswith("\n"):
        raise ValueError("the source must end with a line end")
    if any(ord(c) > 0xFFFF for c in text):
        raise ValueError("the table holds UCS-2 text: no characters beyond U+FFFF")
    return "\ufeff".encode("utf-16-le") + text.replace("\n", "\r\n").encode("utf-16-le")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="only compare, write nothing")
    parser.add_argument("--source", type=pathlib.Path, default=SOURCE)
    parser.add_argument("--target", type=pathlib.Path, default=TARGET)
    args = parser.parse_args()

    try:
        data = encode(args.source.read_text(encoding="utf-8"))
    except (OSError, UnicodeDecodeError, ValueError) as error:
        print(f"{args.source}: {error}", file=sys.stderr)
        return 2

    if args.check:
        current = args.target.read_bytes() if args.target.exists() else b""
        if current != data:
            print(f"{args.target} is out of date: run {pathlib.Path(__file__).name}",
                  file=sys.stderr)
            return 1
        return 0

    args.target.write_bytes(data)
    print(f"{args.target}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
