#!/usr/bin/env python3
"""Writes images.json for one folder of built device images.

Every fact comes from the built files themselves: the PE headers, sections,
exports and imports as llvm-readobj reports them, the call instructions as
llvm-objdump disassembles them, and the functions, public symbols
and line tables as llvm-pdbutil reads them from each image's program
database (or llvm-dwarfdump from the DWARF sections of an image built
without one). Nothing here is typed in by hand, so the manifest stays true when
the sources or the tool chain change.
"""

import argparse
import json
import os
import re
import subprocess
import sys


def run(tool, *args):
    result = subprocess.run([tool, *args], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"image_manifest: {os.path.basename(tool)} {' '.join(args)} failed:\n"
                 f"{result.stderr}")
    return result.stdout


def header_value(text, field):
    match = re.search(rf"^\s*{field}: (.*)$", text, re.MULTILINE)
    if not match:
        sys.exit(f"image_manifest: no {field} in llvm-readobj output")
    return match.group(1).strip()


def hex_in(value):
    """'1970-08-31 17:02:44 (0x13FFAB4)' or '0x10000' -> int."""
    match = re.search(r"0x([0-9A-Fa-f]+)", value)
    return int(match.group(1), 16) if match else int(value)


def read_image(readobj, path):
    text = run(readobj, "--file-headers", "--sections", "--coff-exports", "--coff-imports",
               path)
    sections = {}
    for number, name, va in re.findall(
            r"Section \{\s*Number: (\d+)\s*Name: (\S+)[^\n]*\n\s*VirtualSize: \S+\s*"
            r"VirtualAddress: (0x[0-9A-Fa-f]+)", text):
        sections[int(number)] = {"name": name, "rva": int(va, 16)}
    exports = [{"name": name, "rva": int(rva, 16)}
               for name, rva in re.findall(r"Export \{\s*Ordinal: \d+\s*Name: (\S+)\s*"
                                           r"RVA: (0x[0-9A-Fa-f]+)", text)]
    imported = set(re.findall(r"^\s*Symbol: (\S+)", text, re.MULTILINE))
    import_slots = {}  # IAT slot RVA -> imported name
    for table, symbols in re.findall(r"ImportAddressTableRVA: (0x[0-9A-Fa-f]+)\s*((?:Symbol: \S+[^\n]*\s*)*)",
                                     text):
        for index, name in enumerate(re.findall(r"Symbol: (\S+)", symbols)):
            import_slots[int(table, 16) + 4 * index] = name
    stack = header_value(text, "SizeOfStackReserve")
    return {
        "machine": header_value(text, "Machine").split()[0],
        "time_stamp": hex_in(header_value(text, "TimeDateStamp")),
        "preferred_base": hex_in(header_value(text, "ImageBase")),
        "size_of_image": int(header_value(text, "SizeOfImage")),
        "os_version": "{}.{:02d}".format(
            int(header_value(text, "MajorOperatingSystemVersion")),
            int(header_value(text, "MinorOperatingSystemVersion"))),
        "stack_reserve": int(stack, 0),
        "sections": sections,
        "exports": exports,
        "imported": imported,
        "import_slots": import_slots,
    }


def parse_address(text):
    """'0001:0040' in a symbol record: section and decimal offset."""
    section, offset = text.split(":")
    return int(section), int(offset)


def read_pdb(pdbutil, path):
    text = run(pdbutil, "dump", "--symbols", "--publics", "-l", path)
    publics = [(name, *parse_address(addr)) for name, addr in re.findall(
        r"S_PUB32 \[size = \d+\] `([^`]*)`\s*flags = [^\n]*function[^\n]*addr = (\d+:\d+)",
        text)]
    procs = []
    for kind, name, addr, size in re.findall(
            r"S_([GL])PROC32 \[size = \d+\] `([^`]*)`\s*parent = \d+, end = \d+, "
            r"addr = (\d+:\d+), code size = (\d+)", text):
        section, offset = parse_address(addr)
        procs.append({"name": name, "section": section, "offset": offset,
                      "length": int(size), "global": kind == "G"})
    lines = []  # (section, offset, line, file)
    heading = re.search(r"^\s*Lines\s*$", text, re.MULTILINE)
    lines_text = text[heading.end():] if heading else ""
    current_file = None
    section = None
    for row in lines_text.splitlines():
        file_match = re.match(r"^(\S.*) \((MD5|SHA1|SHA256|None)[^)]*\)\s*$", row)
        block_match = re.match(r"^\s+(\d+):([0-9A-F]{8})-([0-9A-F]{8}), line/addr entries", row)
        if file_match:
            current_file = file_match.group(1)
        elif row and not row[0].isspace():
            # A module heading or a block without a file name (the import
            # modules' entries): nothing below belongs to the last file.
            current_file = None
        elif block_match:
            section = int(block_match.group(1))
        elif current_file and section is not None:
            for line, offset in re.findall(r"(\d+) ([0-9A-F]{8}) [!~]?", row):
                lines.append((section, int(offset, 16), int(line), current_file))
    return publics, procs, lines


def read_dwarf(dwarfdump, path, image_base):
    """Subprograms and line rows of an image's DWARF, as RVAs."""
    info = run(dwarfdump, "--debug-info", path)
    functions = []
    # Assembly names its functions by labels alone: each runs up to the next
    # label of its unit, the last one to the unit's end.
    labels = []
    unit_end = None

    def end_labels():
        for label, following in zip(labels, labels[1:] + [None]):
            end = following["rva"] if following else unit_end
            if end is not None:
                label["length"] = end - label["rva"]
                functions.append(label)
        labels.clear()

    for block in re.split(r"\n0x[0-9a-f]+: +", info):
        tag = block.split(None, 1)[0] if block.strip() else ""
        low = re.search(r"DW_AT_low_pc\s+\(0x([0-9a-f]+)\)", block)
        high = re.search(r"DW_AT_high_pc\s+\(0x([0-9a-f]+)\)", block)
        name = re.search(r'DW_AT_name\s+\("([^"]*)"\)', block)
        decl = re.search(r'DW_AT_decl_file\s+\("([^"]*)"\)', block)
        if tag == "DW_TAG_compile_unit":
            end_labels()
            unit_end = int(high.group(1), 16) - image_base if high else None
        elif tag == "DW_TAG_label" and low and name:
            labels.append({"name": name.group(1), "rva": int(low.group(1), 16) - image_base,
                           "file": decl.group(1) if decl else None})
        elif tag == "DW_TAG_subprogram" and low and high and name:
            functions.append({"name": name.group(1), "rva": int(low.group(1), 16) - image_base,
                              "length": int(high.group(1), 16) - int(low.group(1), 16),
                              "file": decl.group(1) if decl else None})
    end_labels()
    # The last row at an address is the one that holds there; a sequence's
    # end row only ends the code before it.
    rows = {}
    for address, line, flags in re.findall(
            r"^0x([0-9a-f]{16})[ \t]+(\d+)(?:[ \t]+\d+){4}[ \t]*(.*)$",
            run(dwarfdump, "--debug-line", path), re.MULTILINE):
        rva, end = int(address, 16) - image_base, "end_sequence" in flags
        if not (end and rva in rows and not rows[rva][1]):
            rows[rva] = (int(line), end)
    for function in functions:
        inside = sorted((rva, line) for rva, (line, end) in rows.items()
                        if not end and line and
                        function["rva"] <= rva < function["rva"] + function["length"])
        if function["file"] and inside and inside[0][0] == function["rva"]:
            function["line"] = inside[0][1]
            function["lines"] = [{"rva": rva, "line": line} for rva, line in inside]
        else:
            function.pop("file")
    return sorted(functions, key=lambda f: f["rva"])


CALLS = {"call", "calll", "bl", "blx"}


def read_call_sites(objdump, path, image):
    """(return RVA, callee name or None) of every call instruction: the
    return address is the address of the instruction after the call."""
    base = image["preferred_base"]
    # The tools name no target for ARM-mode PE images: their code is ARMv7's.
    triple = ["--triple=armv7-none-eabi"] if image["machine"] == "IMAGE_FILE_MACHINE_THUMB" else []
    listing = re.findall(r"^\s*([0-9a-f]+):\s+(\S+)[ \t]*([^\n]*)$",
                         run(objdump, "-d", "--no-show-raw-insn", *triple, path), re.MULTILINE)
    sites = []
    for (address, mnemonic, operands), following in zip(listing, listing[1:]):
        if mnemonic.split(".")[0] not in CALLS:
            continue
        target = None
        direct = re.match(r"0x([0-9a-f]+)", operands)
        slot = re.match(r"\*(\d+)$", operands.strip()) or \
            re.match(r"dword ptr \[(0x[0-9a-f]+)\]", operands.strip())
        if direct:
            target = ("rva", int(direct.group(1), 16) - base)
        elif slot:
            target = ("slot", int(slot.group(1), 0) - base)
        sites.append((int(following[0], 16) - base, target))
    return sites


def attach_call_sites(image, functions, sites):
    by_start = {f["rva"]: f["name"] for f in functions}
    for function in functions:
        calls = []
        for return_rva, target in sites:
            if not function["rva"] < return_rva <= function["rva"] + function["length"]:
                continue
            callee = None
            if target and target[0] == "rva":
                callee = by_start.get(target[1])
            elif target and target[0] == "slot":
                callee = image["import_slots"].get(target[1])
            calls.append({"return_rva": return_rva, "callee": callee})
        function["calls"] = calls


def describe_functions(image, procs, lines):
    sections = image["sections"]
    functions = []
    for proc in procs:
        base = sections[proc["section"]]["rva"]
        inside = sorted(entry for entry in lines if entry[0] == proc["section"] and
                        proc["offset"] <= entry[1] < proc["offset"] + proc["length"])
        function = {"name": proc["name"], "rva": base + proc["offset"], "length": proc["length"]}
        if inside and inside[0][1] == proc["offset"]:
            function["file"] = inside[0][3]
            function["line"] = inside[0][2]
            # Every line entry of the function: the address where each
            # source line's code starts.
            function["lines"] = [{"rva": base + entry[1], "line": entry[2]} for entry in inside]
        functions.append(function)
    return sorted(functions, key=lambda f: f["rva"])


def describe_functions_without_lines(image, publics, functions):
    """Public functions that no procedure record covers (import thunks aside),
    and the end of the last line-covered function before each of them."""
    sections = image["sections"]
    with_lines = [f for f in functions if "line" in f]
    result = []
    for name, section, offset in publics:
        rva = sections[section]["rva"] + offset
        if any(f["rva"] <= rva < f["rva"] + f["length"] for f in functions):
            continue
        if name.lstrip("_") in image["imported"] or name in image["imported"]:
            continue
        before = [f for f in with_lines if f["rva"] + f["length"] <= rva]
        entry = {"name": name, "rva": rva}
        if before:
            last = max(before, key=lambda f: f["rva"] + f["length"])
            entry["lines_end_before"] = last["rva"] + last["length"]
            entry["function_before"] = last["name"]
        later = [sections[p[1]]["rva"] + p[2] for p in publics] + [f["rva"] for f in functions]
        later = [v for v in later if v > rva]
        if later:
            entry["next_symbol_rva"] = min(later)
        result.append(entry)
    return sorted(result, key=lambda f: f["rva"])


def describe(args, image_path):
    name = os.path.basename(image_path)
    pdb_path = os.path.splitext(image_path)[0] + ".pdb"
    image = read_image(args.readobj, image_path)
    if os.path.exists(pdb_path):
        publics, procs, lines = read_pdb(args.pdbutil, pdb_path)
        functions = describe_functions(image, procs, lines)
        without_lines = describe_functions_without_lines(image, publics, functions)
    else:
        functions = read_dwarf(args.dwarfdump, image_path, image["preferred_base"])
        without_lines = []
    attach_call_sites(image, functions, read_call_sites(args.objdump, image_path, image))
    entry = {
        "name": name,
        "path": name,
        "pdb": os.path.basename(pdb_path) if os.path.exists(pdb_path) else None,
        "kind": "dll" if name.lower().endswith(".dll") else "exe",
        "machine": image["machine"],
        "preferred_base": image["preferred_base"],
        "size_of_image": image["size_of_image"],
        "time_stamp": image["time_stamp"],
        "os_version": image["os_version"],
        "stack_reserve": image["stack_reserve"],
        "file_size": os.path.getsize(image_path),
        "exports": image["exports"],
        "functions": functions,
        "functions_without_lines": without_lines,
    }
    return entry


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--arch", required=True)
    parser.add_argument("--readobj", required=True)
    parser.add_argument("--pdbutil", required=True)
    parser.add_argument("--dwarfdump", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("images", nargs="+")
    args = parser.parse_args()
    manifest = {"arch": args.arch, "images": [describe(args, path) for path in args.images]}
    temporary = args.out + ".tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        json.dump(manifest, out, indent=1)
        out.write("\n")
    os.replace(temporary, args.out)


if __name__ == "__main__":
    main()
