"""Writes a copy of a PE image (a DLL) with one deliberate fault, so that a
test can show that check_dll.cmake rejects it.

    mutate_dll.py IN OUT FAULT

FAULT is one of:
  machine    COFF machine field set to the other x86 architecture
  name       the export name "londd" renamed "lonDD"
  ordinal    the first two entries of the export ordinal table swapped
  forwarder  the first export's address moved into the export directory,
             which makes it a forwarded entry
  import     the import of msvcrt.dll renamed USER32.dll
  version    FileDescription "libTessaloc DLL" changed to "libTessaloc DLX"

Reads the headers as the PE/COFF format defines them: the PE signature at
the offset stored at 0x3c, the COFF header after it, the optional header
(PE32 or PE32+) with its data directories, then the section table.
"""
import struct
import sys


class Image:
    def __init__(self, data):
        self.data = bytearray(data)
        self.pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[self.pe : self.pe + 4] != b"PE\0\0":
            sys.exit("not a PE image")
        self.coff = self.pe + 4
        sections, optional_size = struct.unpack_from("<H12xH", self.data, self.coff + 2)
        self.optional = self.coff + 20
        magic = struct.unpack_from("<H", self.data, self.optional)[0]
        directories = self.optional + (96 if magic == 0x10B else 112)
        self.directory = [
            struct.unpack_from("<II", self.data, directories + 8 * i) for i in range(3)
        ]
        self.sections = []
        table = self.optional + optional_size
        for i in range(sections):
            virtual_size, address, raw_size, raw = struct.unpack_from(
                "<IIII", self.data, table + 40 * i + 8
            )
            self.sections.append((address, max(virtual_size, raw_size), raw))

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        sys.exit("address %#x lies in no section" % rva)

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def put_u32(self, rva, value):
        struct.pack_into("<I", self.data, self.offset(rva), value)

    def string(self, rva):
        at = self.offset(rva)
        return bytes(self.data[at : self.data.index(b"\0", at)])

    def replace_string(self, rva, old, new):
        at = self.offset(rva)
        if self.data[at : at + len(old) + 1] != old + b"\0" or len(old) != len(new):
            sys.exit("no %r at %#x" % (old, rva))
        self.data[at : at + len(new)] = new


def mutate(image, fault):
    exports, exports_size = image.directory[0]
    functions = image.u32(exports + 28)
    names = image.u32(exports + 32)
    ordinals = image.u32(exports + 36)
    count = image.u32(exports + 24)
    if fault == "machine":
        machine = struct.unpack_from("<H", image.data, image.coff)[0]
        other = {0x14C: 0x8664, 0x8664: 0x14C}[machine]
        struct.pack_into("<H", image.data, image.coff, other)
    elif fault == "name":
        for i in range(count):
            name = image.u32(names + 4 * i)
            if image.string(name) == b"londd":
                image.replace_string(name, b"londd", b"lonDD")
                return
        sys.exit("no export londd")
    elif fault == "ordinal":
        at = image.offset(ordinals)
        first, second = struct.unpack_from("<HH", image.data, at)
        struct.pack_into("<HH", image.data, at, second, first)
    elif fault == "forwarder":
        # An address inside the export directory names a forwarder string.
        image.put_u32(functions, exports + exports_size - 8)
    elif fault == "import":
        descriptor = image.directory[1][0]
        while image.u32(descriptor + 12):
            name = image.u32(descriptor + 12)
            if image.string(name).lower() == b"msvcrt.dll":
                image.replace_string(name, image.string(name), b"USER32.dll")
                return
            descriptor += 20
        sys.exit("no import of msvcrt.dll")
    elif fault == "version":
        resources, size = image.directory[2]
        at = image.offset(resources)
        old = "libTessaloc DLL".encode("utf-16-le")
        found = image.data.find(old, at, at + size)
        if found < 0:
            sys.exit("no FileDescription in the resources")
        image.data[found : found + len(old)] = "libTessaloc DLX".encode("utf-16-le")
    else:
        sys.exit("unknown fault " + fault)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        image = Image(f.read())
    mutate(image, sys.argv[3])
    with open(sys.argv[2], "wb") as f:
        f.write(image.data)


if __name__ == "__main__":
    main()
