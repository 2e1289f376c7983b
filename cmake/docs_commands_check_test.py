#!/usr/bin/env python3
"""Runs the guides' command check (docs_commands_check.py) on a small tree of
its own, with stand-in programs whose --help is a usage text: a guide whose
every command is true (the game's, the tools' with the variables they read,
the build folders' paths) passes, each everyday shell command passes alone, and
each kind of untruth, planted in README.md's prose, in a plain block of it,
in a folder's README.md and in bench/RESULTS.md, is refused with the file,
the line and what is wrong.
  docs_commands_check_test.py CHECK WORK_FOLDER
"""
import os
import shutil
import subprocess
import sys

CHECK, WORK = sys.argv[1], sys.argv[2]
TREE = os.path.join(WORK, "tree")
BIN = os.path.join(WORK, "bin")

USAGES = {
    "vrax2": "usage: vrax2 [-nointro] [-replay FILE] [-address HOST:PORT] [-passwordfile FILE] [-debugmenu]\n"
             "environment: VRAX2_NET_TRACE=FILE logs the car states\n",
    "vrax2server": "usage: vrax2server PORT [-maxplayers N] [-peraddress N] [-password-file FILE]\n"
                   "                   [-master HOST[:PORT]] [-name TEXT]\n",
    "menushot": "usage: menushot GAME SCREEN OUT.tga [--events FILE] [--pages WORD] [--drivers N] [--lint]\n"
                "       menushot GAME SCREEN --lint [options]\n",
    "aprot": "usage: aprot serve --port N [--per-address N]\n       aprot connect HOST:PORT\n"
             "       aprot browse ADDRESS\n",
    "upload": "usage: upload highscores GAME\n       upload bugreport GAME [--text FILE] [--no-log]\n",
    "bench_raster": "usage: bench_raster\nTimes the rasterizer. No arguments; its settings are variables:\n"
                    "  RASTER_BENCH_THREADS=LIST  thread counts\n  RASTER_BENCH_CASE=CASE  one case only\n",
    "racesim": "usage: racesim GAMEFOLDER STEPS\nEnvironment:\n  RACESIM_LAPS=N  a race of N laps\n"
               "  VRAX2_FIXED_FRAME_MS=MS  every frame MS milliseconds\n",
    "gtest": "This program contains tests written using Google Test.\n  --gtest_filter=POSITIVE_PATTERNS\n"
             "  --gtest_repeat=[COUNT]\n",
}

FILES = {
    "CMakeLists.txt": "option(VRAX_BENCH \"the benchmarks\" OFF)\nadd_subdirectory(src/app)\n",
    "src/app/CMakeLists.txt": "add_executable(vrax2 main.cpp)\n",
    "src/app/main.cpp": "const char* trace = getenv(\"VRAX2_NET_TRACE\"); // VRAX2_OLD_TRACE is gone\n",
    "src/physics/physics.h": "void phy_Update(float dt);\n",
    "tools/vrax2server.cpp": "int main() {}\n",
    "tools/aprot.cpp": "int main() {}\n",
    "tools/upload.cpp": "int main() {}\n",
    "tools/menushot/main.cpp": "int main() {}\n",
    "tools/racesim/main.cpp": "int main() {}\n",
    "tools/mkdata/main.cpp": "int main() {}\n",
    "tools/mkdata/sample_folder.cpp": "fs::create_directories(top / \"Recordings\");\n",
    "tests/CMakeLists.txt": "file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tmp)\n",
    "tools/menu_best_times.h": "// a header of the tools, no program\n",
    "bench/raster.cpp": "int main() {}\n",
    "tests/physics/physics_test.cpp": "// the tests\n",
    "tests/support/file_wait.h": "// waits on files\n",
    "scripts/play": "#!/bin/sh\n# Builds the game and starts it. Arguments are passed on to the game.\n"
                    "set -e\ncp -fu build-release/bin/vrax2 \"$game/vrax2\"\n"
                    "cp -fu build-release/bin/vrax2server \"$game/vrax2server\"\n",
    "scripts/bench-start": "#!/bin/sh\n# Times the start.\n#   scripts/bench-start [ROUNDS (5)] [--quiet]\n"
                           "# VRAX_BIN=FOLDER names another build.\nset -e\n"
                           "# TIMEOUT, --slow and VRAX_GONE were read here once.\nbin=${VRAX_BIN:-build/bin}\n"
                           "bash scripts/build-one\n",
    "scripts/build-one": "#!/bin/sh\n# Builds one thing.\nset -e\njobs=${VRAX_JOBS:-3}\n",
    "scripts/test": "#!/bin/sh\n# Runs the tests; arguments go to ctest.\nbash scripts/build-one\nctest \"$@\"\n",
    "scripts/test-one": "#!/bin/sh\n# One test program.\n#   scripts/test-one NAME [GTEST ARGUMENTS...]\n",
    "scripts/packages.txt": "cmake\nqstat              # reads the server's status answers\n",
    "scripts/build-gcc": "#!/bin/sh\n# Builds in build-gcc.\nset -e\ncmake -S . -B build-gcc\n",
    "docs/STATUS.md": "# Where it stands\n",
    "docs/ARCHITECTURE.md": "# Layers\n\n```\nsrc/physics/   the car step; needs no display\n```\n",
}

# Every form a reader copies, true: brackets, quotes, paths from the top and
# from ./, the game folder, each command of a line, variables given to the
# program or script that reads them, and everyday commands.
TRUE_COMMANDS = [
    "vrax2server PORT [-maxplayers N] [-peraddress N] [-password-file FILE] [-master HOST[:PORT]] [-name TEXT]",
    "build/game/vrax2server 27600 -maxplayers 8",
    "./scripts/play -nointro",
    "scripts/play -replay FILE",
    "VRAX2_NET_TRACE=FILE vrax2 -address HOST:PORT",
    "build/bin/menushot GAME Multi OUT.tga --pages 18 --drivers 4",
    "menushot GAME NAME --lint",
    "aprot serve --port N --per-address 12",
    "upload bugreport GAME [--text FILE] [--no-log]",
    "scripts/test-one physics --gtest_filter='Phy*.Step*'",
    "VRAX_BIN=build/bin scripts/bench-start [ROUNDS] --quiet",
    "VRAX_JOBS=3 scripts/test -R Docs",
    "cmake -DVRAX_BENCH=ON -B build-bench",
    "bash scripts/bench-start 3 || true; ls build/bin",
    "cd build/game && ./vrax2server 27600 -maxplayers 8",
    "cd scripts && ./NAME",
    "cd build && cd game && ./vrax2 -nointro",
    "VRAX2_NET_TRACE=FILE scripts/play -nointro",
    "GLIBC_TUNABLES=glibc.malloc.check=3 vrax2 -nointro",
    "RASTER_BENCH_THREADS= RASTER_BENCH_CASE=640x480x16 build/bin/bench_raster",
    "bench_raster --help",
    "quakestat -P localhost:27600",
    "RACESIM_LAPS=2 build/bin/racesim GAME 3200",
    "VRAX2_FIXED_FRAME_MS=20 build-gcc/bin/racesim GAME 3200",
    "cd build-gcc/bin && RACESIM_LAPS=2 ./racesim GAME 3200",
    "ls build/game/Recordings/ build/tmp build-gcc/CMakeCache.txt build-gcc/tests",
    "less docs/ARCHITECTURE.md docs/STATUS.md src/physics/README.md",
    "sudo apt-get install -y qstat cmake",
]
EVERYDAY = [
    "cd build && ctest -R Docs",
    "ls build/bin",
    "export VRAX_JOBS=3",
    "scripts/test 2>&1 | tee build/test.log",
    "cat scripts/packages.txt | grep cmake",
    "sudo apt-get install qstat",
    "taskset -c 0,1 bash scripts/test",
    "mkdir -p build && cd build && cmake ..",
    "less support/file_wait.h physics.h",
]
# Each untruth with what the check must say of it.
UNTRUTHS = [
    ("misspelt program in brackets", "vrax2sever PORT [-maxplayers N]", "runs vrax2sever"),
    ("option of the server", "vrax2server 27600 -maxplayer 8", "gives vrax2server the option -maxplayer"),
    ("option handed to the game", "scripts/play -nointr", "gives scripts/play the option -nointr"),
    ("option of the game", "vrax2 -adress HOST:PORT", "gives vrax2 the option -adress"),
    ("option of a tool", "menushot GAME Main --lnt", "gives menushot the option --lnt"),
    ("sub-command", "build/bin/upload highscore GAME", "gives upload the command highscore"),
    ("script from ./", "./scripts/plya -nointro", "runs scripts/plya, which is not in the tree"),
    ("game folder's program", "build/game/vrax2lobby",
     "runs build/game/vrax2lobby, but scripts/play puts no program vrax2lobby"),
    ("program alone", "menushoot", "runs menushoot"),
    ("after a semicolon", "ls build; menushoot GAME Main", "runs menushoot"),
    ("after an or", "true || vrax2 -adress HOST:PORT", "gives vrax2 the option -adress"),
    ("after a pipe and an and", "scripts/test | tee log && vrax2server 1 -maxplayer 2",
     "gives vrax2server the option -maxplayer"),
    ("argument named in a later comment only", "scripts/bench-start [TIMEOUT]",
     "gives scripts/bench-start the argument TIMEOUT"),
    ("option named in a later comment only", "scripts/bench-start 3 --slow",
     "gives scripts/bench-start the option --slow"),
    ("header as a program", "build/bin/menu_best_times GAME", "names build/bin/menu_best_times, but the build makes no program menu_best_times"),
    ("script's variable given to the game", "VRAX_BIN=build/bin vrax2 -nointro",
     "gives vrax2 the variable VRAX_BIN"),
    ("game's variable given to a script", "VRAX2_NET_TRACE=FILE scripts/bench-start 3",
     "gives scripts/bench-start the variable VRAX2_NET_TRACE"),
    ("quoted test option", "scripts/test-one physics --gtest_filtr='Phy*'",
     "gives scripts/test-one the option --gtest_filtr"),
    ("build setting", "cmake -DVRAX_BENCHES=ON -B build-bench", "gives cmake -DVRAX_BENCHES"),
    ("path", "less tests/gone.cpp", "names tests/gone.cpp, which is not in the tree"),
    ("path from below the top", "less support/gone_wait.h", "names support/gone_wait.h, which is not in the tree"),
    ("variable alone", "VRAX2_NO_SUCH=1", "names the variable VRAX2_NO_SUCH"),
    ("variable alone, in a comment of the code only", "VRAX2_OLD_TRACE=FILE", "names the variable VRAX2_OLD_TRACE"),
    ("variable given to a script, in a later comment only", "VRAX_GONE=1 scripts/bench-start",
     "gives scripts/bench-start the variable VRAX_GONE"),
    ("program after a cd", "cd build/game && ./vrax2srv",
     "runs build/game/vrax2srv, but scripts/play puts no program vrax2srv"),
    ("program from ./ at the top", "./vrax2srv 27600", "runs ./vrax2srv"),
    ("usage of no program", "vrax2srv PORT [-maxplayers N] [-peraddress N]", "runs vrax2srv"),
    ("variables before no program", "GLIBC_TUNABLES=glibc.malloc.check=3 racesimm GAME 3200", "runs racesimm"),
    ("short word after a pipe", "scripts/test 2>&1 | tea build/test.log", "runs tea"),
    ("a package's name for its program", "qstat -P localhost:27600",
     "runs qstat (`qstat -P localhost:27600`), which Debian's package qstat installs as quakestat"),
    ("variable given to a script, read by no program it starts", "VRAX2_NO_SUCH=1 scripts/play",
     "gives scripts/play the variable VRAX2_NO_SUCH"),
    ("bench's variable", "RASTER_BENCH_THREAD=2 bench_raster", "gives bench_raster the variable RASTER_BENCH_THREAD"),
    ("bench's option", "build/bin/bench_raster --threads 2", "gives bench_raster the option --threads"),
    ("tool's variable", "RACESIM_LAP=2 build/bin/racesim GAME 3200", "gives racesim the variable RACESIM_LAP"),
    ("program in a build folder outside bin", "build-gcc/racesim GAME 3200",
     "names build-gcc/racesim, but the build puts no racesim in build-gcc/"),
    ("folder no script builds", "ls build-relase/bin", "names build-relase/bin, but no script builds a folder"),
    ("file the game folder does not hold", "ls build/game/Recording/",
     "names build/game/Recording, but the game folder holds no Recording"),
    ("guide's name misspelt to another's pattern", "less docs/ARCHITECTURES.md",
     "names docs/ARCHITECTURES.md, which is not in the tree"),
    ("a package's name alone", "qstat", "runs qstat (`qstat`), which Debian's package qstat installs as quakestat"),
    ("a program's name for its package", "sudo apt-get install quakestat",
     "installs quakestat, which is no package scripts/packages.txt lists or apt knows (the package is qstat"),
]

# Where the untruths go: the file, the text before them, how one is
# written there and the line it stands on, counted from the first it takes.
PLACES = [
    ("README.md", "# The game\n\nIt races.\n", lambda c: f"Then run `{c}` and wait.\n", 0),
    ("README.md", "# The game\n\nIt races.\n\n", lambda c: f"```\n{c}\n```\n", 1),
    ("src/physics/README.md", "| prefix | file | what |\n|---|---|---|\n| `phy_` | physics.h | the car step |\n\n",
     lambda c: f"Its curves: `{c}`.\n", 0),
    ("bench/RESULTS.md", "# Measurements\n\n| figure | command |\n|---|---|\n",
     lambda c: f"| the start | `{c}` |\n", 0),
]

failures = []


def write_tree(extra):
    shutil.rmtree(TREE, ignore_errors=True)
    for path, text in list(FILES.items()) + list(extra.items()):
        full = os.path.join(TREE, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def run(extra):
    write_tree(extra)
    command = [sys.executable, CHECK, "--top", TREE, "--work", os.path.join(WORK, "run")]
    for name in USAGES:
        if name == "gtest":
            command += ["--gtest", os.path.join(BIN, name)]
        else:
            command += ["--program", f"{name}={os.path.join(BIN, name)}"]
    done = subprocess.run(command, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def expect_pass(name, extra):
    status, output = run(extra)
    if status != 0:
        failures.append(f"{name}: refused:\n{output}")


os.makedirs(BIN, exist_ok=True)
for name, usage in USAGES.items():
    path = os.path.join(BIN, name)
    with open(path, "w") as f:
        f.write(f"#!/bin/sh\ncat >&2 <<'END'\n{usage}END\nexit 2\n")
    os.chmod(path, 0o755)

# Every true command and every everyday command in every place passes; a
# fault names its line, so one run shows which line it took for untrue.
everything = {}
for file, before, write, _ in PLACES:
    text = "".join(write(c) for c in TRUE_COMMANDS + EVERYDAY)
    everything[file] = everything.get(file, before) + text + "\n"
everything["README.md"] += ("Then scripts/play -nointro starts it, and build/bin/menushot GAME Multi OUT.tga draws.\n"
                            "Debian's qstat package installs quakestat, which asks the server.\n")
expect_pass("true commands and everyday commands everywhere", everything)

# Each untruth on a line of its own, in each place: the check must name
# the file, that line and what is wrong, and nothing on a true line.
for file, before, write, offset in PLACES:
    text, expected = before, {}
    for kind, command, what in UNTRUTHS:
        line = text.count("\n") + 1 + offset
        expected[f"{file}:{line}: {what}"] = kind
        text += write(command)
        text += "It races.\n"  # a true line between
    if file == "README.md" and offset == 0:
        line = text.count("\n") + 1
        expected[f"{file}:{line}: gives scripts/play the option -nointr"] = "prose without backticks"
        text += "Then scripts/play -nointr starts it.\n"
        line = text.count("\n") + 1
        expected[f"{file}:{line}: names qstat as a program"] = "a package's name in bare prose"
        text += "Then ask qstat -P localhost:27600 for the server's status.\n"
    status, output = run({file: text})
    if status == 0:
        failures.append(f"untruths in {file}: passed")
    for where, kind in expected.items():
        if where not in output:
            failures.append(f"{kind} in {file}: not refused with \"{where}\"")
    said = [line for line in output.split("\n") if line.startswith(file + ":")]
    for line in said:
        number = line.split(":")[1]
        if not any(where.startswith(f"{file}:{number}:") for where in expected):
            failures.append(f"untruths in {file}: a true line refused: {line}")

if failures:
    print("\n".join(failures))
    print("\nthe check said:\n" + output)
    sys.exit(1)
print("the check passes every true command and refuses each untruth")
