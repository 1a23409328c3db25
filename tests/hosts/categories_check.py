#!/usr/bin/env python3
"""Where hosts and desktops file Vantorel: the VST3 factory's audio module says Fx|Dynamics, as a
host reads it, and the desktop entry passes desktop-file-validate with its audio categories.

Usage: categories_check.py VST3_BUNDLE DESKTOP_FILE
Exits 77 (skipped) when desktop-file-validate is not installed."""

import ctypes
import platform
import shutil
import subprocess
import sys
from pathlib import Path

EXPECTED_SUBCATEGORIES = "Fx|Dynamics"
EXPECTED_DESKTOP_CATEGORIES = ["AudioVideo", "Audio"]

# IPluginFactory2's interface id in the byte order of non-COM platforms (each word big-endian).
IID_IPLUGINFACTORY2 = bytes.fromhex("0007B650" "F24B4C0B" "A464EDB9" "F00B2ABB")
AUDIO_MODULE_CLASS = b"Audio Module Class"
K_RESULT_OK = 0


class PClassInfo2(ctypes.Structure):
    _fields_ = [
        ("cid", ctypes.c_char * 16),
        ("cardinality", ctypes.c_int32),
        ("category", ctypes.c_char * 32),
        ("name", ctypes.c_char * 64),
        ("classFlags", ctypes.c_uint32),
        ("subCategories", ctypes.c_char * 128),
        ("vendor", ctypes.c_char * 64),
        ("version", ctypes.c_char * 64),
        ("sdkVersion", ctypes.c_char * 64),
    ]


def method(obj, index, restype, *argtypes):
    """The `index`th entry of a COM-style object's table, callable with `obj` as its first argument."""
    table = ctypes.cast(obj, ctypes.POINTER(ctypes.POINTER(ctypes.c_void_p))).contents
    prototype = ctypes.CFUNCTYPE(restype, ctypes.c_void_p, *argtypes)
    return lambda *args: prototype(table[index])(obj, *args)


def vst3_subcategories(bundle):
    """The subcategories of each audio module class, read through the factory as a host does."""
    library = Path(bundle) / "Contents" / f"{platform.machine()}-linux" / (Path(bundle).stem + ".so")
    module = ctypes.CDLL(str(library))
    module.ModuleEntry.restype = ctypes.c_bool
    module.ModuleEntry.argtypes = [ctypes.c_void_p]
    module.GetPluginFactory.restype = ctypes.c_void_p
    if not module.ModuleEntry(module._handle):
        raise RuntimeError(f"{library}: ModuleEntry failed")
    try:
        factory = module.GetPluginFactory()
        if not factory:
            raise RuntimeError(f"{library}: no factory")
        found = ctypes.c_void_p()
        query = method(factory, 0, ctypes.c_int32, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p))
        if query(IID_IPLUGINFACTORY2, ctypes.byref(found)) != K_RESULT_OK or not found:
            raise RuntimeError(f"{library}: the factory is no IPluginFactory2")
        factory2 = found.value
        count = method(factory2, 4, ctypes.c_int32)()
        get_info2 = method(factory2, 7, ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(PClassInfo2))
        result = []
        for index in range(count):
            info = PClassInfo2()
            if get_info2(index, ctypes.byref(info)) == K_RESULT_OK and info.category == AUDIO_MODULE_CLASS:
                result.append(info.subCategories.decode())
        release = 2
        method(factory2, release, ctypes.c_uint32)()
        method(factory, release, ctypes.c_uint32)()
        return result
    finally:
        module.ModuleExit()


def desktop_categories(path):
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if line.startswith("Categories="):
            return [c for c in line[len("Categories="):].split(";") if c]
    return []


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    bundle, desktop = sys.argv[1:]
    if shutil.which("desktop-file-validate") is None:
        print("SKIP: desktop-file-validate is not installed (Debian package desktop-file-utils)")
        return 77

    failures = []
    subcategories = vst3_subcategories(bundle)
    if subcategories != [EXPECTED_SUBCATEGORIES]:
        failures.append(f"VST3 audio module subcategories are {subcategories}, not ['{EXPECTED_SUBCATEGORIES}']")

    # The validator prints hints as well as errors; only errors make it fail, and hints are shown.
    validation = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
    if validation.stdout.strip():
        print(validation.stdout.strip())
    if validation.returncode != 0:
        failures.append(f"desktop-file-validate rejects {desktop}")
    categories = desktop_categories(desktop)
    if categories != EXPECTED_DESKTOP_CATEGORIES:
        failures.append(f"desktop categories are {categories}, not {EXPECTED_DESKTOP_CATEGORIES}")

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print(f"PASS: VST3 files itself under {EXPECTED_SUBCATEGORIES}; the desktop entry under {';'.join(categories)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
