#!/usr/bin/env python3
"""Holds every program the build made to its --help: asked with --help and
with -h, each ends with status 0, prints its usage on standard output and
nothing on standard error, writes no file (in the folder it runs in, its
home and its settings folder) and answers both alike; and its help names
every variable the program reads.

The variables a program reads are those of the tree's getenv calls (a name
in quotes, or a constant holding one) whose name the program's file holds:
what a program links, the libraries' code with it, is in its file, so a
variable read anywhere in what it links is one it reads.
Each fault is printed as PROGRAM: what is wrong; the status is 1 if any.
  help_check.py --top TREE --work FOLDER NAME=PATH...
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

SOURCES = ["src/**/*.cpp", "src/**/*.h", "src/**/*.c", "tools/**/*.cpp", "tools/**/*.h", "bench/*.cpp",
           "bench/*.h", "bench/*.c"]


def read_variables(top):
    """Every variable the tree's code reads with getenv (SDL_getenv too)."""
    texts = []
    for pattern in SOURCES:
        for path in sorted(glob.glob(os.path.join(top, pattern), recursive=True)):
            with open(path, encoding="utf-8", errors="replace") as f:
                texts.append((os.path.relpath(path, top), f.read()))
    constants = {}
    for _, text in texts:
        for match in re.finditer(r'\b([A-Za-z_]\w*)\s*(?:\[\s*\])?\s*=\s*"([A-Za-z_][A-Za-z0-9_]*)"', text):
            constants[match.group(1)] = match.group(2)
    names, unknown = set(), []
    for path, text in texts:
        for match in re.finditer(r'getenv\s*\(\s*(?:"([^"]+)"|([A-Za-z_]\w*))', text):
            if match.group(1):
                names.add(match.group(1))
            elif match.group(2) in constants:
                names.add(constants[match.group(2)])
            else:
                unknown.append(f"{path}: getenv({match.group(2)}) reads a name this check cannot tell")
    return names, unknown


def names_held(path):
    """The words of capitals, digits and underscores the program's file holds."""
    with open(path, "rb") as f:
        return {word.decode() for word in re.findall(rb"[A-Z][A-Z0-9_]+", f.read())}


def ask(path, word, work):
    """The program asked for help in an empty folder that is also its home:
    status, standard output, standard error, the files left."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    environment = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"), TMPDIR=work,
                       SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", ALSOFT_DRIVERS="null")
    done = subprocess.run([os.path.abspath(path), word], cwd=work, env=environment, stdin=subprocess.DEVNULL, capture_output=True)
    left = sorted(os.path.relpath(os.path.join(folder, name), work)
                  for folder, folders, files in os.walk(work) for name in files + folders)
    return (done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace"), left)


def main():
    parser = argparse.ArgumentParser(description="Holds every built program to its --help.")
    parser.add_argument("--top", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("programs", nargs="+", metavar="NAME=PATH")
    options = parser.parse_args()
    variables, faults = read_variables(options.top)
    for entry in options.programs:
        name, _, path = entry.partition("=")
        if not os.access(path, os.X_OK):
            faults.append(f"{name}: not built ({path})")
            continue
        answers = {}
        for word in ("--help", "-h"):
            status, out, err, left = ask(path, word, os.path.join(options.work, name))
            answers[word] = out
            if status != 0:
                faults.append(f"{name}: `{name} {word}` ends with status {status}")
            if "usage" not in out.lower():
                faults.append(f"{name}: `{name} {word}` prints no usage on standard output")
            if err.strip():
                faults.append(f"{name}: `{name} {word}` writes on standard error (it did something else): "
                              f"{err.strip().splitlines()[0]}")
            if left:
                faults.append(f"{name}: `{name} {word}` wrote {', '.join(left)}")
        if answers["--help"] != answers["-h"]:
            faults.append(f"{name}: --help and -h answer differently")
        held = names_held(path)
        for variable in sorted(variables):
            if variable in held and not re.search(rf"(?<![A-Za-z0-9_]){variable}(?![A-Za-z0-9_])",
                                                       answers["--help"]):
                faults.append(f"{name}: reads {variable}, which its --help does not name")
    if faults:
        print("The programs' --help is not what they take:")
        print("\n".join(faults))
        return 1
    print(f"{len(options.programs)} programs answer --help and -h with every variable they read "
          f"({len(variables)} read in the tree)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
