#!/usr/bin/env python3
"""Holds what the guides tell a reader to run to the tree and to the programs
the build made, as the reader would copy it.

Every guide is read whole: README.md, every .md of docs/, every folder's
README.md and bench/RESULTS.md; in prose, tables, backticked spans (a span may
run on to the next line) and every fenced block, plain or not. Each command of
a line (`a && b`, `a || b`, `a; b`, `a | b`) stands alone, and after a first
that is surely a command, each after it is one too. A plain block's line is
a command when it starts as one, sets variables first (`NAME=value prog`)
or reads as a usage (`prog PORT [-option N]`). For each:
- a path of the tree (`src/...`, `scripts/NAME`, `./scripts/NAME`,
  `tests/NAME/`) is there; a program (`build/bin/NAME`, `build/game/NAME`,
  `./NAME` in the folder a `cd` before it went to, a command's first word)
  is one the build makes (the benches too), or one scripts/play puts in the
  game folder, or an everyday or outside program this check knows under
  the name Debian installs it by (`quakestat`: `qstat`, its package's
  name, is refused wherever it stands as a program, bare prose too);
- every path in a build folder is in a folder a script builds (build,
  build-gcc, ...), and names what the build puts there (bin/, a file the
  build files write at its top, a folder of the tree it mirrors, CMake's
  own files) or, in build/game/, what the game folder holds (its programs,
  what mkdata writes, the game's log); a file a command writes (after
  `tee`, `>` or `-o`) may be anywhere;
- a guide's name (`docs/ARCHITECTURE.md`) is read as written: a word in
  capitals before `.md` stands for no other name;
- a package given to `apt-get install` is one scripts/packages.txt lists,
  or one dpkg or apt's cache knows;
- a program's options, and its first word where it has sub-commands
  (`aprot serve`), are those its own `--help` gives; scripts/play's arguments
  are the game's (`vrax2 --help`), scripts/test's ctest's and
  scripts/test-one's GoogleTest's;
- a script's arguments (its options and the words in capitals standing for a
  value) are those its opening comment names: the comment lines under its
  first line, not any later `#` line;
- a variable given to a program (`VRAX2_NET_TRACE=FILE vrax2`) is one its
  `--help` names; one given to a script is one the script, or a script it
  runs, reads or names in its opening comment, or one the program it hands
  its arguments to names in its `--help` (the environment goes with them);
  one given to cmake (`-DNAME=`) one the build files read; one named alone
  one a script, build file, the code or a program's `--help` (the game's,
  a tool's or a bench's) knows.
A word in capitals stands for any name (`build/bin/fuzz_NAME`), and a name
in angle brackets too (`test_<folder>`).
Each fault is printed as FILE:LINE: what is wrong; the status is 1 if any.
  docs_commands_check.py --top TREE --work FOLDER [--program NAME=PATH]...
      [--gtest PATH]
--program gives a built program whose `--help` is read (run in FOLDER);
--gtest a test program whose `--help` stands for every test program's.
"""
import argparse
import glob
import os
import re
import shlex
import subprocess
import sys

# Commands of the shell and the system a guide runs beside ours: each passes
# with whatever it is given.
EVERYDAY = set("""
cd ls export tee cat grep egrep head tail less more echo printf mkdir rmdir rm cp mv ln find sort uniq wc
diff cmp touch chmod chown pwd sed awk xargs true false test sleep date uptime free du df ps top htop
kill wait jobs set unset source exec ulimit tar gzip unzip file which type command nproc lscpu
git cmake ctest ninja make ccache apt apt-get apt-cache dpkg sudo su env time nice nohup taskset
python3 gdb lldb valgrind perf strace ltrace ldd nm objdump readelf c++filt clang clang++ gcc g++
zstd xz quakestat Xvfb xvfb-run xdpyinfo glxinfo vmstat iostat pidstat mpstat hyperfine
""".split())
# Programs a reader may know by another name than the one Debian installs.
INSTALLED_AS = {"qstat": "quakestat"}  # the package's name: its program's
# Wrappers whose command is the one after them.
WRAPPERS = {"sudo", "env", "time", "nice", "nohup", "taskset", "xvfb-run", "exec", "command"}
# Variables of the system, the C library, SDL, OpenAL and Mesa, which the
# guides give to programs not ours (or ours, through those libraries).
OUTSIDE_VARIABLE = re.compile(
    r"^(SDL_\w+|ALSOFT_\w+|ASAN_OPTIONS|UBSAN_OPTIONS|LSAN_OPTIONS|TSAN_OPTIONS|LP_NUM_THREADS|GALLIUM_\w+"
    r"|MESA_\w+|LIBGL_\w+|GLIBC_TUNABLES|CCACHE_\w+|DISPLAY|HOME|PATH|TMPDIR|XDG_\w+|LANG|LC_\w+|CC|CXX"
    r"|CFLAGS|CXXFLAGS|LDFLAGS|DEBIAN_FRONTEND|CI)$")
# Words of C++ that start a piece of code in backticks, which is no command.
KEYWORDS = set("""co_await co_return co_yield return const auto static inline if for while switch case do
else new delete using typedef struct class enum namespace template void int bool char float double
unsigned""".split())
# Scripts that hand their options on: to the game, to ctest, to a test program.
PASSED_ON = {"scripts/play": "vrax2", "scripts/test": "ctest", "scripts/test-one": "gtest"}

PLACEHOLDER = re.compile(r"^[A-Z][A-Z0-9_]*[A-Z0-9](\.\.\.)?$|^[A-Z]$")
OPTION = re.compile(r"^--?[A-Za-z][A-Za-z0-9_-]*")
ASSIGNMENT = re.compile(r"^([A-Z_][A-Z0-9_]*)=")
# A source file named from a folder below the top (`support/file_wait.h`
# of tests/, `physics/car.h` of src/) or from the guide's own folder.
RELATIVE = re.compile(r"(?<![A-Za-z0-9_./-])([a-z_][a-z0-9_]*/[A-Za-z0-9_./-]*\.(?:h|cpp|c|cmake|py))(?![A-Za-z0-9_/])")
PATH = re.compile(r"(?<![A-Za-z0-9_./-])((?:\./)?(?:\.ci|bench|build[A-Za-z0-9_-]*|cmake|docs|scripts|src|tests|tools)"
                  r"/[A-Za-z0-9_./*<>-]*[A-Za-z0-9_*>])")


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (ca != cb))
    return row[-1]


def words_in(text):
    return set(re.findall(r"[A-Za-z0-9_][A-Za-z0-9_.-]*[A-Za-z0-9_]|[A-Za-z0-9_]", text))


def unnamed_variables(variables, text):
    """The variables given that the text (a usage, a script) never names, but
    for those the shell or the system reads."""
    return [name for name in variables if not OUTSIDE_VARIABLE.match(name)
            and not re.search(rf"(?<![A-Za-z0-9_]){name}(?![A-Za-z0-9_])", text)]


def option_names(text):
    """Options a help or comment names: -x, --name, -name (values cut off)."""
    return set(re.findall(r"(?<![A-Za-z0-9_-])(--?[A-Za-z][A-Za-z0-9_-]*)", text))


class Tree:
    def __init__(self, top, work, programs, gtest):
        self.top = top
        self.work = work
        self.built = dict(programs)
        if gtest:
            self.built["gtest"] = gtest
        self.helps = {}
        self.faults = []
        self.programs = self.made_programs()
        self.game_programs = self.installed_programs()
        self.build_folders, self.build_entries = self.build_layout()
        self.game_entries = self.game_folder_entries()
        self.packages = self.listed_packages()
        # What reads a variable, comments left out (a script's opening
        # comment, which says what it takes, kept).
        self.build_text = without_lines(self.read_all(["CMakeLists.txt", "cmake/*.cmake", "*/CMakeLists.txt",
                                                       "*/*/CMakeLists.txt", "*/*/*/CMakeLists.txt"]), "#")
        self.code_text = re.sub(r"//[^\n]*", "", self.read_all(["src/*/*.cpp", "src/*/*.h", "tools/*.cpp",
                                                                "tools/*/*.cpp", "tools/*.h", "bench/*.cpp",
                                                                "bench/*.h"]))
        scripts = sorted(glob.glob(os.path.join(top, "scripts", "*")) + glob.glob(os.path.join(top, ".ci", "*")))
        self.scripts_text = "".join(without_lines(self.read(path), "#") + self.opening_comment(os.path.relpath(path, top))
                                    for path in scripts)

    def read(self, path):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def read_all(self, patterns):
        return "".join(self.read(path) for pattern in patterns
                       for path in sorted(glob.glob(os.path.join(self.top, pattern))))

    def made_programs(self):
        """Every program the build files make: tools/NAME.cpp or tools/NAME/,
        test_NAME of a folder of tests/, bench_NAME of bench/NAME.cpp, fuzz_NAME
        of tests/fuzz/NAME.cpp, and each add_executable of a build file. A
        header makes none."""
        made = set()
        for path in glob.glob(os.path.join(self.top, "tools", "*")):
            name = os.path.basename(path)
            if os.path.isdir(path):
                made.add(name)
            elif name.endswith(".cpp"):
                made.add(name[:-4])
        for path in glob.glob(os.path.join(self.top, "tests", "*")):
            name = os.path.basename(path)
            if os.path.isdir(path) and name not in ("fuzz", "data", "support"):
                made.add("test_" + name)
        for path in glob.glob(os.path.join(self.top, "bench", "*.cpp")):
            made.add("bench_" + os.path.basename(path)[:-4])
        for path in glob.glob(os.path.join(self.top, "tests", "fuzz", "*.cpp")):
            name = os.path.basename(path)[:-4]
            if name != "driver":
                made.add("fuzz_" + name)
        for path in glob.glob(os.path.join(self.top, "**", "CMakeLists.txt"), recursive=True):
            if "/build" in path[len(self.top):]:
                continue
            for name in re.findall(r"(?:vrax_add_program|add_executable)\(([A-Za-z0-9_-]+)[ )\n]", self.read(path)):
                made.add(name)
        return made

    def build_layout(self):
        """The build folders the scripts build or name (build, build-gcc, ...)
        and what a build folder holds at its top: what the build files write
        there (${CMAKE_BINARY_DIR}/NAME), the folders of the tree the build
        mirrors (tests/, src/, those with a CMakeLists.txt), what the scripts
        put there, and CMake's and Ninja's own files."""
        scripts = "".join(without_lines(self.read(path), "#") for path in
                          sorted(glob.glob(os.path.join(self.top, "scripts", "*"))
                                 + glob.glob(os.path.join(self.top, ".ci", "*"))))
        folders = set(re.findall(r"(?<![A-Za-z0-9_/.$])(build(?:-[A-Za-z0-9_]+)?)(?![A-Za-z0-9_.-])", scripts))
        folders.add("build")
        entries = {"CMakeCache.txt", "CMakeFiles", "Testing", "build.ninja", "compile_commands.json",
                   "CTestTestfile.cmake", "cmake_install.cmake", ".ninja_log", ".ninja_deps"}
        build_files = self.read_all(["CMakeLists.txt", "cmake/*.cmake", "*/CMakeLists.txt", "*/*/CMakeLists.txt"])
        entries |= set(re.findall(r"\$\{CMAKE_BINARY_DIR\}/([A-Za-z0-9_.-]+)", build_files))
        for path in glob.glob(os.path.join(self.top, "*", "CMakeLists.txt")):
            entries.add(os.path.basename(os.path.dirname(path)))
        entries |= set(re.findall(r"(?:\$build|\$\{build\}|build[A-Za-z0-9_-]*)/([A-Za-z0-9_.-]+)", scripts))
        return folders, entries

    def game_folder_entries(self):
        """What the game folder holds at its top: its programs, what mkdata
        writes there and the files the game writes (its log)."""
        text = self.read_all(["tools/mkdata/*.cpp", "src/app/program_entry.cpp"])
        names = {re.split(r"[/\\]", quoted)[0] for quoted in re.findall(r'"([A-Za-z0-9_$.][^"\n]*)"', text)}
        return self.game_programs | {name for name in names if name}

    def listed_packages(self):
        """The Debian packages scripts/packages.txt lists."""
        listed = self.read(os.path.join(self.top, "scripts", "packages.txt"))
        return {line.split("#")[0].strip() for line in listed.split("\n") if line.split("#")[0].strip()}

    def is_package(self, name):
        """A package the tree lists, or one dpkg or apt's cache knows here."""
        if name in self.packages:
            return True
        for command in (["dpkg-query", "-W", name], ["apt-cache", "show", "--no-all-versions", name]):
            try:
                done = subprocess.run(command, capture_output=True, timeout=60)
            except (OSError, subprocess.TimeoutExpired):
                continue
            if done.returncode == 0 and done.stdout.strip():
                return True
        return False

    def installed_programs(self):
        """The programs scripts/play copies into the game folder."""
        play = self.read(os.path.join(self.top, "scripts", "play"))
        return set(re.findall(r"cp [^\n]*build-release/bin/([A-Za-z0-9_-]+) ", play))

    def help_of(self, program):
        """The program's own --help, or None when it is not given to the check."""
        if program not in self.helps:
            path = self.built.get(program)
            if program == "ctest":
                path = "ctest"
            if path is None:
                self.helps[program] = None
                return None
            # Whatever a program writes on the way stays in the work folder.
            environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                               ALSOFT_DRIVERS="null", HOME=self.work, XDG_CONFIG_HOME=self.work)
            os.makedirs(self.work, exist_ok=True)
            try:
                done = subprocess.run([path, "--help"], cwd=self.work, env=environment, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=300)
                text = (done.stdout + done.stderr).decode("utf-8", "replace")
            except (OSError, subprocess.TimeoutExpired) as error:
                text = ""
                self.faults.append(f"{program} --help ({path}) gave no help: {error}")
            if not text.strip():
                self.faults.append(f"{program} --help ({path}) printed nothing")
            self.helps[program] = text
        return self.helps[program]

    def matches_program(self, name, names):
        """A name of a program, a word in capitals in it standing for any."""
        if "*" not in name:
            return name in names
        pattern = re.compile("^" + re.escape(name).replace(r"\*", "[A-Za-z0-9_]*") + "$")
        return any(pattern.match(known) for known in names)

    def opening_comment(self, script):
        lines = self.read(os.path.join(self.top, script)).split("\n")
        comment = []
        for number, line in enumerate(lines):
            if number == 0 and line.startswith("#!"):
                continue
            if not line.startswith("#"):
                break
            comment.append(line)
        return "\n".join(comment)

    def script_reads(self, script, seen=None):
        """The script's code (no comment line) and opening comment, and those of
        the scripts it runs, as one text."""
        seen = seen if seen is not None else set()
        if script in seen:
            return ""
        seen.add(script)
        code = without_lines(self.read(os.path.join(self.top, script)), "#")
        reads = code + "\n" + self.opening_comment(script)
        for called in set(re.findall(r"(?<![A-Za-z0-9_-])((?:scripts|\.ci)/[A-Za-z0-9_.-]+)", code)):
            if os.path.isfile(os.path.join(self.top, called)):
                reads += "\n" + self.script_reads(called, seen)
        return reads


def written(text, position):
    """Whether the path at the position is one the command writes (after
    `tee`, a redirection or `-o`): a file the reader makes, wherever."""
    return re.search(r"(?:\btee\s+(?:-a\s+)?|[0-9&]?>>?\s*|\s-o\s+)$", text[:position]) is not None


def without_lines(text, comment):
    return "\n".join(line for line in text.split("\n") if not line.lstrip().startswith(comment))


def any_name(text):
    """A word in capitals, or a name in angle brackets, as a star."""
    text = re.sub(r"<[a-z_]+>", "*", text)
    return re.sub(r"(?<![A-Za-z0-9])[A-Z][A-Z0-9_]*[A-Z0-9](?![A-Za-z0-9])|(?<![A-Za-z0-9_])[A-Z](?![A-Za-z0-9_])",
                  "*", text)


class Guide:
    def __init__(self, tree, path):
        self.tree = tree
        self.path = path
        self.shown = os.path.relpath(path, tree.top)

    def fault(self, line, what):
        self.tree.faults.append(f"{self.shown}:{line}: {what}")

    # ---- paths ----
    def check_path(self, line, path, command_head=False):
        path = path.rstrip(".")
        if path.startswith("./"):
            path = path[2:]
        # Both files of `a.h/.cpp`.
        pair = re.fullmatch(r"(.*)\.([a-z]+)/\.([a-z]+)", path)
        if pair:
            self.check_path(line, f"{pair.group(1)}.{pair.group(2)}")
            self.check_path(line, f"{pair.group(1)}.{pair.group(3)}")
            return
        program = re.fullmatch(r"build[A-Za-z0-9_-]*/bin/([A-Za-z0-9_<>*-]+)", path)
        game = re.fullmatch(r"build/game/([A-Za-z0-9_<>*-]+)", path)
        if path.startswith("build") and not self.check_build_path(line, path, command_head):
            return
        if program:
            if not self.tree.matches_program(any_name(program.group(1)), self.tree.programs):
                self.fault(line, f"names {path}, but the build makes no program {program.group(1)}")
        elif game and command_head:
            if not self.tree.matches_program(any_name(game.group(1)), self.tree.game_programs):
                self.fault(line, f"runs {path}, but scripts/play puts no program {game.group(1)} in build/game/")
        elif not path.startswith("build"):
            if glob.glob(os.path.join(self.tree.top, path)):
                return
            # A word in capitals stands for any name, but for a guide's own
            # file's stem (RESULTS.md, README.md).
            # A guide's own name (ARCHITECTURE.md) is as written: a stem
            # misspelt is never a name standing for another.
            wild = re.sub(r"(?<![A-Za-z0-9])[A-Z][A-Z0-9_]*[A-Z0-9](?![A-Za-z0-9])(?!\.md)", "*", path)
            wild = re.sub(r"<[a-z_]+>", "*", wild)
            if wild == path or not glob.glob(os.path.join(self.tree.top, wild)):
                self.fault(line, f"names {path}, which is not in the tree")

    def check_build_path(self, line, path, command_head=False):
        """A path in a build folder: a folder the scripts build, and in it
        what the build or scripts/play puts there. False when it is not."""
        parts = [part for part in path.rstrip("/").split("/") if part]
        folder, rest = parts[0], parts[1:]
        if folder not in self.tree.build_folders and not (PLACEHOLDER.match(folder[6:]) and folder.startswith("build-")):
            self.fault(line, f"names {path}, but no script builds a folder {folder}/ "
                             f"({', '.join(sorted(self.tree.build_folders))})")
            return False
        if not rest or "*" in rest[0] or "<" in rest[0] or PLACEHOLDER.match(rest[0]):
            return True
        if rest[0] == "game":
            if folder != "build":
                self.fault(line, f"names {path}, but scripts/play writes the game folder to build/game/")
                return False
            if command_head and len(rest) == 2:
                return True  # a program of the game folder: check_path's
            if len(rest) > 1 and not (rest[1] in self.tree.game_entries or PLACEHOLDER.match(rest[1])
                                      or self.tree.matches_program(any_name(rest[1]), self.tree.game_programs)):
                self.fault(line, f"names {path}, but the game folder holds no {rest[1]} (its programs, what mkdata "
                                 f"writes and the game's log)")
                return False
            return True
        if rest[0] != "bin" and rest[0] not in self.tree.build_entries:
            hint = " (the programs are in bin/)" if rest[0] in self.tree.programs else ""
            self.fault(line, f"names {path}, but the build puts no {rest[0]} in {folder}/{hint}")
            return False
        return True

    def check_relative(self, line, path):
        if re.match(r"(\.ci|bench|build[A-Za-z0-9_-]*|cmake|docs|scripts|src|tests|tools)/", path):
            return  # from the top: check_path's
        wild = any_name(path)
        for base in (self.tree.top, os.path.join(self.tree.top, "tests"), os.path.join(self.tree.top, "src"),
                     os.path.join(self.tree.top, "tools"), os.path.dirname(self.path)):
            if glob.glob(os.path.join(base, wild)):
                return
        self.fault(line, f"names {path}, which is not in the tree (from the top, tests/, src/, tools/ or "
                         f"{os.path.dirname(self.shown) or 'the top'})")

    # ---- commands ----
    def split_commands(self, text):
        """The simple commands of a line, each a list of words."""
        text = re.sub(r"<([a-z_]+)>", r"NAME", text)  # test_<folder>
        # A bar inside brackets is a choice between arguments, no pipe.
        text = re.sub(r"\[[^\]]*\]", lambda m: m.group(0).replace("|", " "), text)
        try:
            lexer = shlex.shlex(text, posix=True, punctuation_chars=";&|<>")
            lexer.whitespace_split = True
            lexer.commenters = "#"
            words = list(lexer)
        except ValueError:
            words = re.findall(r"&&|\|\||[;|]|[^\s;|]+", text)
        commands, current = [], []
        for word in words:
            if word in ("&&", "||", ";", "|", "&", ";;", "|&"):
                if current:
                    commands.append(current)
                current = []
            else:
                current.append(word)
        if current:
            commands.append(current)
        return commands

    def check_line(self, line, text, context, folder=""):
        """Each command of a line. A `cd` sets the folder `./NAME` is read
        from (the top at first; None once it is one this check cannot tell),
        for the rest of the line or, given the block's, of the block. After a
        first command that is surely one, the next after a pipe, `&&`, `||`
        or `;` are commands too, whatever a span's first word was."""
        self.check_commands(line, self.split_commands(text), context, folder)

    def check_commands(self, line, commands, context, folder=""):
        self.folder = folder
        for index, words in enumerate(commands):
            surely = index > 0 and context == "span" and self.surely_command(commands[0])
            self.check_command(line, words, "block" if surely else context)

    def split_head(self, words):
        """The variables a command sets, its program and its arguments,
        wrappers (`env`, `taskset -c 0`) passed."""
        words = list(words)
        if words and words[0] in ("$", "#"):
            words = words[1:]
        variables = []
        while True:
            while words and ASSIGNMENT.match(words[0]):
                variables.append(ASSIGNMENT.match(words[0]).group(1))
                words = words[1:]
            if not words or words[0] not in WRAPPERS:
                break
            wrapper, words = words[0], words[1:]
            while words and words[0].startswith("-"):
                option, words = words[0], words[1:]
                if wrapper == "taskset" and option in ("-c", "--cpu-list") and words:
                    words = words[1:]
            if wrapper == "taskset" and words and re.fullmatch(r"0x[0-9a-fA-F]+|[0-9,-]+", words[0]):
                words = words[1:]
        if not words:
            return variables, None, []
        head, arguments = words[0], words[1:]
        if head in ("bash", "sh", ".", "source"):
            while arguments and arguments[0].startswith("-") and len(arguments) > 1:
                arguments = arguments[1:]
            if not arguments:
                return variables, None, []
            head, arguments = arguments[0], arguments[1:]
        return variables, head, arguments

    def surely_command(self, words):
        variables, head, _ = self.split_head(words)
        if head is None:
            return bool(variables)
        bare = head[2:] if head.startswith("./") else head
        return (bare in self.tree.programs or bare in self.tree.game_programs or bare in EVERYDAY
                or head.startswith("./") or re.match(r"(scripts|\.ci|build[A-Za-z0-9_-]*)/", bare) is not None)

    def check_command(self, line, words, context):
        shown = " ".join(words)
        variables, head, arguments = self.split_head(words)
        if head is None:
            for name in variables:
                self.check_variable_alone(line, name)
            return
        if head == "cd":
            self.folder = self.folder_after_cd(arguments)
            return
        if head.startswith("./") and not re.match(r"\./(scripts|\.ci)/", head):
            # A program of the folder a `cd` went to (or of the top).
            if self.folder is None:
                return
            path = os.path.normpath(os.path.join(self.folder, head[2:]))
            if not re.fullmatch(r"build[A-Za-z0-9_-]*/(bin|game)/[A-Za-z0-9_<>*-]+", path):
                # A word in capitals stands for any name.
                if not glob.glob(os.path.join(self.tree.top, any_name(path))):
                    where = f"in {self.folder}/ (after its cd)" if self.folder else "at the top of the tree"
                    self.fault(line, f"runs {head} (`{shown}`), but there is no program {head[2:]} {where}")
                return
            head = path
        bare = head[2:] if head.startswith("./") else head
        if re.fullmatch(r"(scripts|\.ci)/[A-Za-z0-9_.-]+", bare):
            self.check_script(line, bare, arguments, variables, shown)
        elif re.fullmatch(r"build[A-Za-z0-9_-]*/(bin|game)/[A-Za-z0-9_<>*-]+", bare):
            before = len(self.tree.faults)
            self.check_path(line, bare, command_head=True)
            if len(self.tree.faults) == before:
                self.check_program(line, any_name(bare.rsplit("/", 1)[1]), arguments, variables, shown)
        elif head in self.tree.programs or (head.startswith("./") and bare in self.tree.programs):
            self.check_program(line, bare, arguments, variables, shown)
        elif head in EVERYDAY:
            if head == "cmake":
                for word in arguments:
                    defined = re.match(r"-D([A-Za-z_][A-Za-z0-9_]*)(:[A-Z]+)?=", word)
                    if defined and not re.search(rf"\b{defined.group(1)}\b", self.tree.build_text):
                        self.fault(line, f"gives cmake -D{defined.group(1)}, which no build file reads (`{shown}`)")
            elif head in ("apt-get", "apt") and "install" in arguments:
                self.check_packages(line, arguments[arguments.index("install") + 1:], shown)
            elif head == "export":
                for word in arguments:
                    if ASSIGNMENT.match(word):
                        self.check_variable_alone(line, ASSIGNMENT.match(word).group(1))
        else:
            self.check_unknown(line, head, arguments, shown, context)

    def check_packages(self, line, words, shown):
        """The packages a guide tells apt-get to install are Debian's names
        (qstat), not their programs' (quakestat)."""
        skip = False
        for word in words:
            if skip:
                skip = False
                continue
            if word in ("-o", "-t", "-c"):
                skip = True
                continue
            if word.startswith("-") or not re.fullmatch(r"[a-z0-9][a-z0-9.+-]+", word):
                continue
            if not self.tree.is_package(word):
                known = [package for package, program in INSTALLED_AS.items() if program == word]
                hint = f" (the package is {known[0]}, which installs {word})" if known else ""
                self.fault(line, f"installs {word}, which is no package scripts/packages.txt lists or apt "
                                 f"knows{hint} (`{shown}`)")

    def folder_after_cd(self, arguments):
        """The folder from the top a `cd` goes to, or None when this check
        cannot tell (a variable, the home folder, above the top)."""
        if self.folder is None or len(arguments) != 1 or not re.fullmatch(r"[A-Za-z0-9_./-]+", arguments[0]):
            return None
        target = arguments[0]
        if target.startswith("/") or target == "-":
            return None
        path = os.path.normpath(os.path.join(self.folder or ".", target))
        if path.startswith(".."):
            return None
        return "" if path == "." else path

    def check_unknown(self, line, head, arguments, shown, context):
        """context: "block" (a line of a shell block, or a command after
        another in a span: surely run), "span" (the first command of a span),
        "alone" (a name alone in a span) or "listing" (a plain block's line
        that reads as no command)."""
        if not re.fullmatch(r"[a-z][a-z0-9_-]*[a-z0-9]", head) or head in KEYWORDS:
            return
        if head in INSTALLED_AS:
            self.fault(line, f"runs {head} (`{shown}`), which Debian's package {head} installs as "
                             f"{INSTALLED_AS[head]}")
            return
        near = [name for name in self.tree.programs | self.tree.game_programs
                if not name.startswith(("test_", "fuzz_", "bench_")) and edit_distance(head, name) <= 2]
        near += [name for name in ("scripts/" + os.path.basename(p) for p in
                                   glob.glob(os.path.join(self.tree.top, "scripts", "*")))
                 if edit_distance(head, name) <= 2]
        if len(head) < 4:
            near = []
        looks_run = any(OPTION.match(word.strip("[]()")) for word in arguments)
        if near or context == "block" or (context == "span" and looks_run):
            hint = f" (did you mean {', '.join(sorted(near))}?)" if near else ""
            self.fault(line, f"runs {head} (`{shown}`), which is no program the build makes, no script of the tree "
                             f"and no everyday command this check knows{hint}")

    def plain_arguments(self, arguments):
        """Options and other words of a command, brackets and redirections off."""
        options, others = [], []
        skip = False
        for word in arguments:
            if skip:
                skip = False
                continue
            if word in (">", ">>", "<", "2>", "&>", ">&") or re.fullmatch(r"[0-9]?[<>]+&?[0-9]*", word):
                skip = not re.search(r"&[0-9]$", word)
                continue
            word = word.strip("[]()").rstrip(",")
            if word.endswith("..."):
                word = word[:-3]
            if not word:
                continue
            option = OPTION.match(word)
            if option and not re.fullmatch(r"-[0-9].*", word):
                options.append(option.group(0))
            else:
                others.append(word)
        return options, others

    def check_program(self, line, program, arguments, variables, shown):
        help_text = self.tree.help_of("gtest" if program.startswith("test_") else program)
        if help_text is None:
            return  # not built where the check runs (benches, fuzz targets)
        options, others = self.plain_arguments(arguments)
        known = option_names(help_text) | {"--help"}  # what the check asked it
        for option in options:
            if option not in known:
                self.fault(line, f"gives {program} the option {option}, which `{program} --help` does not list "
                                 f"(`{shown}`)")
        # Sub-commands: the first words after the program's name in its usage.
        subcommands = set(re.findall(rf"(?m)^[ \t]*(?:usage:[ \t]*)?{re.escape(program)}[ \t]+([a-z][a-z0-9-]*)\b",
                                     help_text))
        words_given = [w for w in arguments if not w.startswith("-")]
        if subcommands and words_given:
            first = words_given[0].strip("[]()")
            if re.fullmatch(r"[a-z][a-z0-9-]*", first) and first not in subcommands:
                self.fault(line, f"gives {program} the command {first}, which `{program} --help` does not list "
                                 f"({', '.join(sorted(subcommands))}) (`{shown}`)")
        for name in unnamed_variables(variables, help_text):
            self.fault(line, f"gives {program} the variable {name}, which `{program} --help` does not name "
                             f"(`{shown}`)")

    def check_script(self, line, script, arguments, variables, shown):
        if not os.path.isfile(os.path.join(self.tree.top, script)):
            self.fault(line, f"runs {script}, which is not in the tree")
            return
        comment = self.opening_comment_words(script)
        options, others = self.plain_arguments(arguments)
        passed_on = PASSED_ON.get(script)
        help_text = self.tree.help_of(passed_on) if passed_on else None
        for option in options:
            if passed_on and help_text is None:
                continue  # the program it hands them to is not built here
            if help_text is not None:
                if option not in option_names(help_text):
                    self.fault(line, f"gives {script} the option {option}, which `{passed_on} --help` (to which "
                                     f"{script} hands its arguments) does not list (`{shown}`)")
            elif option not in comment:
                self.fault(line, f"gives {script} the option {option}, which the script's opening comment does not "
                                 f"name (`{shown}`)")
        for word in others if not passed_on else []:
            word = word.rstrip(".")
            for part in re.split(r"[^A-Za-z0-9_]", word):
                if PLACEHOLDER.match(part) and len(part) > 1 and part not in comment:
                    self.fault(line, f"gives {script} the argument {part}, which the script's opening comment does "
                                     f"not name (`{shown}`)")
        # The program the script starts is given the script's environment.
        reads = self.tree.script_reads(script)
        if passed_on and help_text is None:
            return  # the program it starts is not built here
        reads += "\n" + (help_text or "")
        for name in unnamed_variables(variables, reads):
            handed = f", nor `{passed_on} --help` (the program it starts)" if passed_on else ""
            self.fault(line, f"gives {script} the variable {name}, which neither the script nor a script it "
                             f"runs reads or names in its opening comment{handed} (`{shown}`)")

    def opening_comment_words(self, script):
        comment = self.tree.opening_comment(script)
        return words_in(comment) | option_names(comment)

    def check_variable_alone(self, line, name):
        if OUTSIDE_VARIABLE.match(name) or name in ("NAME", "VAR", "VARIABLE"):
            return
        pattern = re.compile(rf"(?<![A-Za-z0-9_]){name}(?![A-Za-z0-9_])")
        texts = [self.tree.scripts_text, self.tree.build_text, self.tree.code_text]
        # The game's, the tools' and the benches' --help alike.
        texts += [self.tree.help_of(p) or "" for p in sorted(self.tree.built) if p != "gtest"]
        if not any(pattern.search(text) for text in texts):
            self.fault(line, f"names the variable {name}, which no script, build file, program or --help of the "
                             f"tree reads")

    # ---- the guide, whole ----
    def check(self):
        text = self.tree.read(self.path)
        lines = text.split("\n")
        prose = []  # (line number, text) outside the fenced blocks
        number = 0
        while number < len(lines):
            fence = re.match(r"^\s*(```+|~~~+)\s*([A-Za-z0-9_+-]*)", lines[number])
            if not fence:
                prose.append((number + 1, lines[number]))
                number += 1
                continue
            marker, language = fence.group(1), fence.group(2).lower()
            block = []
            number += 1
            while number < len(lines) and not lines[number].strip().startswith(marker):
                block.append((number + 1, lines[number]))
                number += 1
            number += 1
            self.check_block(language, block)
        self.check_prose(prose)

    def check_block(self, language, block):
        for number, line in block:
            for match in PATH.finditer(line):
                if not written(line, match.start()):
                    self.check_path(number, match.group(1))
            for path in RELATIVE.findall(line):
                self.check_relative(number, path)
        if language not in ("", "sh", "bash", "shell", "console", "text"):
            return  # code of a language, no command
        # A line continued with a backslash is one command.
        joined, start, commands = "", None, []
        for number, line in block:
            if start is None:
                start = number
            if line.rstrip().endswith("\\"):
                joined += line.rstrip()[:-1] + " "
                continue
            commands.append((start, joined + line))
            joined, start = "", None
        if start is not None:
            commands.append((start, joined))
        prompted = any(re.match(r"^\s*\$ ", line) for _, line in commands)
        if prompted:
            commands = [(n, re.sub(r"^\s*\$ ", "", line)) for n, line in commands if re.match(r"^\s*\$ ", line)]
        # In a plain block a line is a command when it starts as one does;
        # another shows something else (a table, a listing), whose first word
        # is held only to the programs' names.
        shell = language in ("sh", "bash", "shell", "console") or prompted
        folder = ""
        for number, line in commands:
            if not line.strip():
                continue
            if shell or self.starts_as_command(line):
                self.check_line(number, line, "block", folder)
                folder = self.folder
            else:
                words = line.split()
                self.check_unknown(number, words[0], words[1:], line.strip(), "listing")

    def starts_as_command(self, line):
        """A plain block's line is a command when its first word is a known
        program, a script, a path to a program or `./NAME`; when variables
        are set before its first word (`NAME=value program`); or when it is
        a usage, a name followed by options or arguments in brackets
        (`program PORT [-option N]`)."""
        words = line.split()
        assigned = False
        while words and (ASSIGNMENT.match(words[0]) or words[0] in WRAPPERS or words[0] in ("bash", "sh", "$")):
            assigned = assigned or bool(ASSIGNMENT.match(words[0]))
            words = words[1:]
        if not words or assigned:
            return bool(line.split())  # variables set, alone or for a command
        head = words[0][2:] if words[0].startswith("./") else words[0]
        usage = (re.fullmatch(r"[a-z][a-z0-9_-]*[a-z0-9]", head) is not None
                 and any(OPTION.match(word.lstrip("[(")) or word.startswith("[") for word in words[1:]))
        return (head in self.tree.programs or head in EVERYDAY or words[0].startswith("./") or usage
                or re.match(r"(scripts|\.ci|build[A-Za-z0-9_-]*)/", head) is not None)

    def check_prose(self, prose):
        # The prose as one text, each offset kept with its line.
        text = "\n".join(line for _, line in prose)
        starts, offset = [], 0
        for number, line in prose:
            starts.append((offset, number))
            offset += len(line) + 1

        def line_at(position):
            found = starts[0][1] if starts else 1
            for begin, number in starts:
                if begin > position:
                    break
                found = number
            return found

        for match in RELATIVE.finditer(text):
            self.check_relative(line_at(match.start()), match.group(1))
        spans = [(m.start(), m.end(), m.group(1)) for m in re.finditer(r"(?<!`)`([^`]+)`(?!`)", text)]
        inside = [False] * (len(text) + 1)
        for begin, end, _ in spans:
            for i in range(begin, end):
                inside[i] = True
        for match in PATH.finditer(text):
            line = line_at(match.start())
            path = match.group(1)
            if not written(text, match.start()):
                self.check_path(line, path)
            if inside[match.start()]:
                continue
            # A command written in the prose without backticks: its words
            # that read as arguments (options, words in capitals, numbers,
            # brackets) are held to it too.
            if re.match(r"(\./)?(scripts/|\.ci/|build[A-Za-z0-9_-]*/(bin|game)/)", path):
                rest = text[match.end():].split("\n", 1)[0]
                taken = []
                for word in rest.split():
                    clean = word.strip("[](),.;:")
                    if OPTION.match(clean) or PLACEHOLDER.match(clean) or re.fullmatch(r"[0-9]+", clean):
                        taken.append(word.rstrip(",.;:"))
                    else:
                        break
                if taken:
                    self.check_line(line, " ".join([path] + taken), "prose")
        for begin, end, span in spans:
            line = line_at(begin)
            span = re.sub(r"\s*\n\s*", " ", span).strip()
            if self.is_code(span):
                continue
            commands = self.split_commands(span)
            if len(commands) == 1 and len(commands[0]) == 1:
                # A name alone: a path, a variable set, or a program.
                word = commands[0][0]
                bare = word[2:] if word.startswith("./") else word
                if (re.match(r"(scripts|\.ci|build[A-Za-z0-9_-]*/(bin|game))/[A-Za-z0-9_<>*.-]+$", bare)
                        or word.startswith("./")):
                    self.check_commands(line, commands, "span")
                elif ASSIGNMENT.match(word):
                    self.check_variable_alone(line, ASSIGNMENT.match(word).group(1))
                elif not (bare in self.tree.programs or bare in self.tree.game_programs or bare in EVERYDAY):
                    self.check_unknown(line, word, [], span, "alone")
                continue
            self.check_commands(line, commands, "span")
        # A program named by its package's name, in bare prose too; the
        # package itself may be named as one ("Debian's qstat package").
        for match in re.finditer(r"(?<![A-Za-z0-9_./-])(" + "|".join(map(re.escape, INSTALLED_AS)) +
                                 r")(?![A-Za-z0-9_/-])", text):
            if inside[match.start()]:
                continue  # a span's: checked as a command
            around = text[max(0, match.start() - 20):match.end() + 20]
            if re.search(rf"packages?\W+(\w+\W+)?{match.group(1)}\b|\b{match.group(1)}\W+packages?\b", around):
                continue
            self.fault(line_at(match.start()), f"names {match.group(1)} as a program, which Debian's package "
                                               f"{match.group(1)} installs as {INSTALLED_AS[match.group(1)]}")
        for match in re.finditer(r"(?<![A-Za-z0-9_])(VRAX2?_[A-Z0-9_]*[A-Z0-9])(?![A-Za-z0-9_])", text):
            self.check_variable_alone(line_at(match.start()), match.group(1))

    def is_code(self, span):
        if re.search(r"[(){}]|::|->|==|!=|\+\+", span):
            return True
        first = span.split()[0] if span.split() else ""
        return first in KEYWORDS or span.endswith(";") and " " not in span


def guides(top):
    found = [os.path.join(top, "README.md"), os.path.join(top, "bench", "RESULTS.md")]
    found += sorted(glob.glob(os.path.join(top, "docs", "**", "*.md"), recursive=True))
    for folder, folders, files in os.walk(top):
        folders[:] = sorted(f for f in folders if not f.startswith((".", "build")))
        if "README.md" in files:
            found.append(os.path.join(folder, "README.md"))
    seen, result = set(), []
    for path in found:
        if os.path.isfile(path) and path not in seen:
            seen.add(path)
            result.append(path)
    return result


def main():
    parser = argparse.ArgumentParser(description="Holds the guides' commands to the tree and the built programs.")
    parser.add_argument("--top", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--program", action="append", default=[])
    parser.add_argument("--gtest")
    options = parser.parse_args()
    programs = {}
    for entry in options.program:
        name, _, path = entry.partition("=")
        programs[name] = path
    tree = Tree(os.path.abspath(options.top), os.path.abspath(options.work), programs, options.gtest)
    for name, path in sorted(programs.items()):
        if not os.access(path, os.X_OK):
            tree.faults.append(f"the program {name} is not built ({path}): build the tree before this check")
    for path in guides(tree.top):
        Guide(tree, path).check()
    if tree.faults:
        print("The guides say what the tree does not hold:")
        def place(fault):  # by file, then line
            parts = fault.split(":", 2)
            return (parts[0], int(parts[1])) if len(parts) == 3 and parts[1].isdigit() else ("", 0)
        for fault in sorted(dict.fromkeys(tree.faults), key=place):
            print(fault)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
