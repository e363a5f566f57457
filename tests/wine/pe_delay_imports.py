#!/usr/bin/env python3
"""Checks that every delay-loaded import of a Windows program can be called.

Before its first call, a delay-import slot holds the address of the stub that
loads the DLL and fills the slot in. A slot that holds 0, or points anywhere
but into the program's code, faults at the first call, before the program can
say anything. Prints one line per DLL; exits 1 when any slot is unusable.
Usage: pe_delay_imports.py PROGRAM.exe...
"""
import struct
import sys

SECTION_EXECUTE = 0x20000000


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        (pe,) = struct.unpack_from("<I", self.data, 0x3C)
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE image")
        _, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", self.data, pe + 4)
        optional = pe + 24
        (magic,) = struct.unpack_from("<H", self.data, optional)
        if magic == 0x10B:
            self.pointer, (self.base,) = 4, struct.unpack_from("<I", self.data, optional + 28)
        elif magic == 0x20B:
            self.pointer, (self.base,) = 8, struct.unpack_from("<Q", self.data, optional + 24)
        else:
            raise ValueError("unknown optional header")
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, rva, raw_size, raw, _, _, _, _, flags = struct.unpack_from(
                "<8sIIIIIIHHI", self.data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode(), rva, max(vsize, raw_size), raw, raw_size, flags))

    def section_of(self, rva):
        for section in self.sections:
            if section[1] <= rva < section[1] + section[2]:
                return section
        return None

    def offset(self, rva):
        section = self.section_of(rva)
        if section is None or rva - section[1] >= section[4]:
            raise ValueError("address 0x%x lies in no stored section" % rva)
        return section[3] + rva - section[1]

    def word(self, rva):
        return struct.unpack_from("<Q" if self.pointer == 8 else "<I", self.data, self.offset(rva))[0]

    def string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode()


def descriptors(image):
    """The delay-import descriptors, wherever the linker put them.

    i686 GNU ld leaves the header's delay-import directory empty, so the
    descriptors (version 1: every address relative to the image) are found by
    their shape: a DLL's name and three tables inside the image."""
    found = []
    for name, _, _, raw, raw_size, _ in image.sections:
        if name == ".rsrc" or name.startswith("/"):
            continue
        for offset in range(raw, raw + raw_size - 32, 4):
            attributes, dll, handle, iat, names, _, _, _ = struct.unpack_from("<8I", image.data, offset)
            if attributes != 1 or not all(image.section_of(r) for r in (dll, handle, iat, names)):
                continue
            try:
                text = image.string(dll)
            except (ValueError, UnicodeDecodeError):
                continue
            if text.lower().endswith(".dll"):
                found.append((text, iat, names))
    return found


def check(path):
    image = Image(path)
    found = descriptors(image)
    if not found:
        # Every program here takes user32, gdi32, advapi32 or shell32 late.
        print("%s: no delay-loaded imports found" % path)
        return 1
    faults = 0
    for dll, iat, names in found:
        slots = unusable = 0
        while image.word(names + slots * image.pointer) != 0:
            target = image.word(iat + slots * image.pointer)
            section = image.section_of(target - image.base) if target >= image.base else None
            if section is None or not section[5] & SECTION_EXECUTE:
                unusable += 1
            slots += 1
        print("%s: %s: %d of %d slots hold no stub" % (path, dll, unusable, slots))
        faults += unusable
    return faults


def main(paths):
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    faults = 0
    for path in paths:
        try:
            faults += check(path)
        except (OSError, ValueError, struct.error) as error:
            print("%s: %s" % (path, error), file=sys.stderr)
            return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
