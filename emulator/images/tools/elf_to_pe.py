#!/usr/bin/env python3
"""Wraps a linked ARM-mode ELF image in a PE image for the OS 4 device.

The PE keeps the ELF's loaded sections at the addresses they were linked for
(.pdata becomes the exception directory), an export table naming the ELF's
global symbols, and the .debug_* sections unchanged, their long names in the
string table, so that the symbol engine reads the DWARF the assembler wrote.
"""

import argparse
import struct
import sys
import zlib

FILE_ALIGNMENT = 0x200
SECTION_ALIGNMENT = 0x1000
HEADERS_SIZE = 0x400
NEW_HEADER = 0x80
ARM_MODE_MACHINE = 0x01C2  # the ARM-mode machine the device's loader knows
SUBSYSTEM_WINDOWS_CE_GUI = 9
CODE = 0x60000020  # code, execute, read
DATA = 0x40000040  # initialized data, read
DEBUG = 0x42000040  # initialized data, discardable, read


def align(value, to):
    return (value + to - 1) // to * to


def read_elf(path):
    """The ELF's sections (name -> (address, flags, bytes)) and its global symbols."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
        sys.exit(f"elf_to_pe: {path} is not a 32-bit little-endian ELF file")
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
    headers = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize)
               for i in range(shnum)]
    names = headers[shstrndx]

    def name_at(table, offset):
        start = table[4] + offset
        return data[start:data.index(b"\0", start)].decode()

    sections = {}
    symbols = {}
    for header in headers:
        name = name_at(names, header[0])
        kind, flags, address, offset, size = header[1], header[2], header[3], header[4], header[5]
        contents = data[offset:offset + size] if kind != 8 else bytes(size)  # 8: no bits
        sections[name] = (address, flags, contents)
        if kind == 2:  # the symbol table; its link is its string table
            strings = headers[header[6]]
            for at in range(offset, offset + size, 16):
                name_offset, value, _, info, _, index = struct.unpack_from("<IIIBBH", data, at)
                if info >> 4 == 1 and 0 < index < 0xFF00:  # global, defined in a section
                    symbols[name_at(strings, name_offset)] = value
    return sections, symbols


def export_table(rva, dll_name, exports):
    """The export directory and its tables for the given (name, rva) pairs."""
    ordered = sorted(exports)
    count = len(ordered)
    addresses = rva + 40
    name_pointers = addresses + 4 * count
    ordinals = name_pointers + 4 * count
    strings = ordinals + 2 * count
    text = dll_name.encode() + b"\0"
    name_rvas = []
    for name, _ in ordered:
        name_rvas.append(strings + len(text))
        text += name.encode() + b"\0"
    table = struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, strings, 1, count, count, addresses,
                        name_pointers, ordinals)
    table += b"".join(struct.pack("<I", address) for _, address in ordered)
    table += b"".join(struct.pack("<I", name_rva) for name_rva in name_rvas)
    table += b"".join(struct.pack("<H", i) for i in range(count))
    return table + text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--elf", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--base", required=True, type=lambda v: int(v, 0))
    parser.add_argument("--os-version", required=True)
    parser.add_argument("--dll", action="store_true")
    args = parser.parse_args()
    major, minor = (int(part) for part in args.os_version.split("."))
    elf_sections, symbols = read_elf(args.elf)
    base = args.base

    # name, rva, characteristics, bytes
    sections = []
    for name in (".text", ".pdata"):
        if name not in elf_sections:
            sys.exit(f"elf_to_pe: {args.elf} has no {name}")
        address, _, contents = elf_sections[name]
        sections.append((name, address - base, CODE if name == ".text" else DATA, contents))
    next_rva = align(max(rva + len(contents) for _, rva, _, contents in sections),
                     SECTION_ALIGNMENT)
    file_name = args.out.replace("\\", "/").rsplit("/", 1)[-1]
    exports = [(name, value - base) for name, value in symbols.items()]
    edata = export_table(next_rva, file_name, exports)
    sections.append((".edata", next_rva, DATA, edata))
    next_rva = align(next_rva + len(edata), SECTION_ALIGNMENT)
    for name, (_, _, contents) in sorted(elf_sections.items()):
        if name.startswith(".debug_"):
            sections.append((name, next_rva, DEBUG, contents))
            next_rva = align(next_rva + len(contents), SECTION_ALIGNMENT)

    # Section headers, raw data and the long names' string table.
    string_table = b""
    headers = b""
    body = b""
    raw_offset = HEADERS_SIZE
    for name, rva, characteristics, contents in sections:
        encoded = name.encode()
        if len(encoded) > 8:
            encoded = f"/{4 + len(string_table)}".encode()
            string_table += name.encode() + b"\0"
        raw_size = align(len(contents), FILE_ALIGNMENT)
        headers += struct.pack("<8sIIIIIIHHI", encoded, len(contents), rva, raw_size, raw_offset,
                               0, 0, 0, 0, characteristics)
        body += contents + bytes(raw_size - len(contents))
        raw_offset += raw_size
    symbol_table = raw_offset
    string_table = struct.pack("<I", 4 + len(string_table)) + string_table

    def rva_of(name):
        return next((rva, len(contents)) for n, rva, _, contents in sections if n == name)

    directories = [(0, 0)] * 16
    directories[0] = rva_of(".edata")
    directories[3] = rva_of(".pdata")
    characteristics = 0x0103 | (0x2000 if args.dll else 0)  # no relocations, executable, 32-bit
    text_rva, text_size = rva_of(".text")
    with open(args.elf, "rb") as f:
        entry, = struct.unpack_from("<I", f.read(0x1C), 0x18)
    entry = entry - base if entry >= base else 0  # a library has none
    stamp = zlib.crc32(body)
    coff = struct.pack("<HHIIIHH", ARM_MODE_MACHINE, len(sections), stamp, symbol_table, 0, 224,
                       characteristics)
    optional = struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 14, 0, text_size,
                           sum(len(c) for n, _, _, c in sections if n != ".text"), 0, entry,
                           text_rva, rva_of(".pdata")[0], base, SECTION_ALIGNMENT,
                           FILE_ALIGNMENT, major, minor, 0, 0, major, minor, 0, next_rva,
                           HEADERS_SIZE, 0, SUBSYSTEM_WINDOWS_CE_GUI, 0, 0x10000, 0x1000,
                           0x100000, 0x1000, 0, 16)
    optional += b"".join(struct.pack("<II", rva, size) for rva, size in directories)
    header = bytearray(HEADERS_SIZE)
    header[0:2] = b"MZ"
    struct.pack_into("<I", header, 0x3C, NEW_HEADER)
    pe = b"PE\0\0" + coff + optional + headers
    if NEW_HEADER + len(pe) > HEADERS_SIZE:
        sys.exit("elf_to_pe: too many sections for the headers")
    header[NEW_HEADER:NEW_HEADER + len(pe)] = pe
    with open(args.out, "wb") as f:
        f.write(bytes(header) + body + string_table)


if __name__ == "__main__":
    main()
