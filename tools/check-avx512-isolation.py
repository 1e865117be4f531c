#!/usr/bin/env python3
"""Checks that AVX-512 code appears only in the functions of the model bank's AVX-512 build.

The plug-in is built for AVX2 and FMA; only the bank's AVX-512 build (namespace avx512) may use
AVX-512, and the processor calls it only after testing the CPU. An AVX-512 instruction anywhere
else would fault on a processor without it, and no test on an AVX-512 machine would notice. This
disassembles the given binaries and objects and reports every instruction that is EVEX-encoded or
names an AVX-512 register (zmm, the mask registers k0-k7, xmm16-31 or ymm16-31, embedded
broadcasts) outside functions whose demangled name starts with the allowed prefix.

Exit status: 0 clean, 1 violations found (listed on standard output), 2 the check could not run.
"""

import argparse
import re
import subprocess
import sys

FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\t([0-9a-f ]+)\t(.*)$")
AVX512_OPERAND = re.compile(r"%zmm\d+|%k[0-7]\b|%[xy]mm(?:1[6-9]|2\d|3[01])\b|\{1to\d+\}")
# Prefixes that may stand before an EVEX prefix: address size and segment overrides.
ALLOWED_BEFORE_EVEX = {"67", "26", "2e", "36", "3e", "64", "65"}


def is_evex(raw_bytes):
    for byte in raw_bytes.split():
        if byte in ALLOWED_BEFORE_EVEX:
            continue
        # In 64-bit mode 0x62 can only start an EVEX prefix (BOUND does not exist there).
        return byte == "62"
    return False


def is_allowed(function, prefix):
    """The function's own name (after any return type a template's name carries) starts with prefix."""
    if function.startswith(prefix):
        return True
    at = function.find(" " + prefix)
    return at >= 0 and "(" not in function[:at] and "<" not in function[:at]


def violations(path, objdump, allowed_prefix):
    try:
        result = subprocess.run(
            [objdump, "-d", "-C", "--wide", "--insn-width=15", path],
            check=True, capture_output=True, text=True)
    except (OSError, subprocess.CalledProcessError) as error:
        print(f"cannot disassemble {path}: {error}", file=sys.stderr)
        sys.exit(2)

    function = "?"
    found = []
    inside = 0
    for line in result.stdout.splitlines():
        header = FUNCTION.match(line)
        if header:
            function = header.group(1)
            continue

        instruction = INSTRUCTION.match(line)
        if not instruction:
            continue

        raw, text = instruction.groups()
        if not (is_evex(raw) or AVX512_OPERAND.search(text)):
            continue

        if is_allowed(function, allowed_prefix):
            inside += 1
        else:
            found.append((function, text.strip()))
    return found, inside


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binaries", nargs="+", help="shared objects, executables or object files")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--allowed-prefix", default="avx512::")
    parser.add_argument("--expect-allowed", action="store_true",
                        help="also fail when a binary holds no AVX-512 code at all inside the allowed functions "
                             "(the AVX-512 build is missing, or the check has stopped seeing it)")
    arguments = parser.parse_args()

    total = 0
    for path in arguments.binaries:
        found, inside = violations(path, arguments.objdump, arguments.allowed_prefix)
        functions = {}
        for function, text in found:
            functions.setdefault(function, []).append(text)
        for function, texts in sorted(functions.items()):
            print(f"AVX-512 instruction outside the AVX-512 build: {function}: {texts[0]}"
                  + (f" (and {len(texts) - 1} more)" if len(texts) > 1 else ""))
        total += len(found)
        print(f"{path}: {len(found)} AVX-512 instruction(s) outside functions named {arguments.allowed_prefix}*, "
              f"{inside} inside them")
        if arguments.expect_allowed and inside == 0:
            print(f"{path}: no AVX-512 code inside functions named {arguments.allowed_prefix}*")
            total += 1

    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
