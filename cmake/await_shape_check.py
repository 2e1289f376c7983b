#!/usr/bin/env python3
# Holds every `co_await` to the shapes both compilers build alike. GCC 12
# mis-builds an await that stands in a statement's condition: in an `if`,
# `switch` or `while` the awaited task never runs and the await gives 0 (or
# the sequence reaches an unreachable trap), and in a `for` condition the
# awaited call runs twice; clang builds all of them as written. So an await
# stands alone: as a whole statement (`co_await x;`), as the whole right-hand
# side of a declaration or an assignment (`const uint32_t r = co_await x;`,
# `r = uint32_t(co_await x);`), or returned (`co_return co_await x;`), one a
# statement, never beside `&&`, `||` or `?:`, in an argument or a lambda. A
# head's init-statement does not make what follows it a statement: in
# `if (g = 0; co_await x)` and `for (; co_await x;)` the await is in the
# condition; and an await as the unbraced body of an `if`, `for`, `while` or
# `do` is refused too: braced, it shows it is no part of the head.
#
# The code is read as the compiler reads it: from clang's own syntax tree of
# each translation unit that could hold an await, with the flags of the
# build's compile commands (GCC's, in GCC's build folder: clang takes the
# flags that shape the language and leaves the rest). So no depth of
# parentheses, no string, comment, macro, token paste or line splice hides
# an await from it. A file that holds an await and cannot be parsed fails
# the check by name; a file the build does not compile is parsed with the
# flags of its nearest neighbour that it does.
#
#   await_shape_check.py --root TREE --folders src,tools,tests,bench
#                        --build BUILD_FOLDER [--work FOLDER] [--clang clang++]
import argparse
import concurrent.futures
import gc
import hashlib
import json
import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = ('.cpp', '.cc', '.cxx', '.c++')
HEADER_SUFFIXES = ('.h', '.hh', '.hpp', '.hxx', '.inl', '.inc', '.ipp', '.tpp')
CORO_HEADERS = ('coroutine', 'experimental/coroutine')

# Nodes the compiler puts around an expression that the code never wrote.
TRANSPARENT = {'ImplicitCastExpr', 'ExprWithCleanups', 'MaterializeTemporaryExpr',
               'CXXBindTemporaryExpr', 'ConstantExpr', 'FullExpr'}
# The cast or constructor an await's value may go through: uint32_t(co_await x).
CASTS = {'CXXFunctionalCastExpr', 'CXXStaticCastExpr', 'CXXConstCastExpr',
         'CXXReinterpretCastExpr', 'CXXDynamicCastExpr'}
AWAITS = {'CoawaitExpr', 'DependentCoawaitExpr'}
# Statements with a head and a body; the body's place among the children.
CONTROL = {'IfStmt', 'WhileStmt', 'SwitchStmt', 'ForStmt', 'DoStmt', 'CXXForRangeStmt'}
LABELS = {'CaseStmt', 'DefaultStmt', 'LabelStmt', 'AttributedStmt'}


# --- Reading the files as text: only to choose which units to parse ---------

TOKENS = re.compile(r'''
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?<![A-Za-z0-9_])(?:u8|[uUL])?R"(?P<delim>[^ ()\\\t\n]{0,16})\(.*?\)(?P=delim)")
  | (?P<string>(?<![A-Za-z0-9_])(?:u8|[uUL])?"(?:[^"\\\n]|\\.)*"?)
  | (?P<number>(?<![A-Za-z0-9_])\.?[0-9](?:[eEpP][+-]|[A-Za-z0-9_.]|'[A-Za-z0-9_])*)
  | (?P<char>(?<![A-Za-z0-9_])(?:u8|[uUL])?'(?:[^'\\\n]|\\.)*'?)
''', re.S | re.X)


def lex(text):
    """The text with its comments gone (`code`) and with its string and
    character literals emptied too (`bare`), after the line splices are
    joined, as the compiler's first phases do."""
    text = re.sub(r'\\\r?\n', '', text)

    def code(m):
        return ' ' if m.group('comment') else m.group(0)

    def bare(m):
        if m.group('comment'):
            return ' '
        if m.group('number'):
            return m.group(0)
        return '""'
    return TOKENS.sub(code, text), TOKENS.sub(bare, text)


class SourceFile:
    def __init__(self, path):
        self.path = path
        try:
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
        except OSError:
            text = ''
        text = re.sub(r'\\\r?\n', '', text)
        # The includes as written, those in comments among them: a unit
        # read too many is parsed for nothing, one read too few goes
        # unchecked.
        self.includes = re.findall(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]', text, re.M)
        self.awaits = self.pastes = False
        if 'await' in text or '##' in text or '%:%:' in text:
            bare = lex(text)[1].replace('%:%:', '##')
            self.pastes = '##' in bare
            # A paste of literal pieces (co_ ## await) makes the keyword too.
            self.awaits = re.search(r'\bco_await\b', re.sub(r'\s*##\s*', '', bare)) is not None
        self.coroutines = any(kind == '<' and name.strip() in CORO_HEADERS
                              for kind, name in self.includes)


# --- The build's compile commands, turned into clang's ----------------------

WORD = re.compile(r'''(?:[^\s"'\\]|\\.|"(?:[^"\\]|\\.)*"|'[^']*')+''')
QUOTED = re.compile(r'\\(.)|"((?:[^"\\]|\\.)*)"|' + r"'([^']*)'")


def unquote(match):
    if match.group(1) is not None:
        return match.group(1)
    if match.group(2) is not None:
        return re.sub(r'\\([\\"$`])', r'\1', match.group(2))
    return match.group(3)


def arguments_of(entry):
    """A command's words as the shell splits them."""
    if 'arguments' in entry:
        return list(entry['arguments'])
    return [QUOTED.sub(unquote, word) for word in WORD.findall(entry['command'])]


def parse_flags(entry, folders):
    """The flags that shape what the compiler reads (include folders,
    macros, the language and its options, forced includes), whichever
    compiler the build uses; and the prefix header a precompiled header is
    made of, if the build uses one."""
    args = arguments_of(entry)[1:]
    directory = entry.get('directory', '.')
    source = os.path.normpath(os.path.join(directory, entry['file']))
    flags, prefix = [], None
    i = 0

    def absolute(path):
        return os.path.normpath(os.path.join(directory, path))
    while i < len(args):
        a = args[i]
        nxt = args[i + 1] if i + 1 < len(args) else ''
        if a == '-Xclang':
            # -include-pch X and -include X as CMake gives them to clang.
            if nxt == '-include-pch':
                i += 4
                continue
            if nxt == '-include' and i + 3 < len(args):
                prefix = absolute(args[i + 3])
                i += 4
                continue
            i += 2
            continue
        if a in ('-include', '-imacros'):
            path = absolute(nxt)
            # A header the build makes (GCC's precompiled one) rather than
            # one of the tree's.
            if a == '-include' and prefix is None and not any(path.startswith(f + os.sep) for f in folders):
                prefix = path
            else:
                flags += [a, path]
            i += 2
            continue
        if a in ('-I', '-isystem', '-iquote', '-idirafter', '-D', '-U', '-x'):
            flags += [a, absolute(nxt) if a.startswith('-i') or a == '-I' else nxt]
            i += 2
            continue
        if a in ('-o', '-MF', '-MT', '-MQ', '-arch', '-target'):
            i += 2
            continue
        if a.startswith('-I'):
            flags.append('-I' + absolute(a[2:]))
        elif a.startswith('-isystem'):
            flags.append('-isystem' + absolute(a[8:]))
        elif a.startswith(('-D', '-U', '-std=', '-m')) or a == '-pthread' or re.match(
                r'-f(no-)?(exceptions|rtti|char8_t|signed-char|unsigned-char|threadsafe-statics'
                r'|openmp|gnu-keywords|operator-names|ms-extensions|trigraphs)$', a):
            flags.append(a)
        # Everything else (optimisation, debug information, warnings,
        # sanitizers, GCC's own options, the output) leaves the reading
        # of the code as it is.
        i += 1
    return source, flags, prefix


def project_includes(prefix, root):
    """Whether a prefix header brings in code of the tree itself, which a
    precompiled header would keep out of the syntax tree's dump."""
    try:
        with open(prefix, encoding='utf-8', errors='replace') as f:
            names = re.findall(r'#\s*include\s*[<"]([^>"]+)[>"]', f.read())
    except OSError:
        return True
    return any(os.path.isabs(n) and os.path.realpath(n).startswith(root + os.sep) for n in names)


# --- The syntax tree ---------------------------------------------------------

class Locations:
    """clang's JSON names a location's file and line only where they change
    from the location printed before. Locations never nest, so the decoder
    completes them in the order they were printed: each gets its own file
    and line (`_f`, `_l`) as it is read."""
    def __init__(self):
        self.file = self.line = None

    def __call__(self, value):
        if 'offset' in value:
            self.file = value.get('file', self.file)
            self.line = value.get('line', self.line)
            value['_f'], value['_l'] = self.file, self.line
        return value


def where(node):
    begin = node.get('range', {}).get('begin', {})
    loc = begin.get('expansionLoc', begin)
    return loc.get('_f'), loc.get('_l'), loc.get('offset')


def children(node):
    inner = node.get('inner', [])
    kind = node.get('kind')
    # The coroutine's own body only: the rest is what the compiler adds
    # (its initial and final suspension awaits among it).
    if kind == 'CoroutineBodyStmt':
        return list(enumerate(inner[:1]))
    # An await's operand only: the ready, suspend and resume calls after it
    # repeat it.
    if kind in AWAITS or kind == 'CoyieldExpr':
        return list(enumerate(inner[:1]))
    # A co_return's operand, not the promise's call that repeats it.
    if kind == 'CoreturnStmt':
        return list(enumerate(inner[:1]))
    return list(enumerate(inner))


def body_indexes(node):
    kind, count = node['kind'], len(node.get('inner', []))
    if kind == 'DoStmt':
        return {0}
    if kind == 'IfStmt':
        return {count - 2, count - 1} if node.get('hasElse') else {count - 1}
    return {count - 1}


def is_boundary(parent, grandparent):
    """Whether a node under `parent` is a statement of its own, or a part of
    a control statement's head or body."""
    kind = parent.get('kind')
    if kind == 'CompoundStmt':
        # A statement expression's block is part of an expression.
        return grandparent is None or grandparent.get('kind') != 'StmtExpr'
    return kind in CONTROL or kind == 'CoroutineBodyStmt'


def survey(node):
    """What a statement holds: its awaits, whether a lambda, and whether a
    `&&`, `||` or `?:`."""
    awaits, lambda_, logic = 0, False, False
    stack = [node]
    while stack:
        n = stack.pop()
        if not isinstance(n, dict) or 'kind' not in n:
            continue
        kind = n['kind']
        if kind in AWAITS:
            awaits += 1
        elif kind == 'LambdaExpr':
            lambda_ = True
        elif kind in ('ConditionalOperator', 'BinaryConditionalOperator'):
            logic = True
        elif kind == 'BinaryOperator' and n.get('opcode') in ('&&', '||'):
            logic = True
        stack.extend(child for _, child in children(n))
    return awaits, lambda_, logic


def assigns(node):
    if node['kind'] == 'BinaryOperator':
        return node.get('opcode') == '='
    if node['kind'] == 'CXXOperatorCallExpr':
        callee = json.dumps(node.get('inner', [{}])[0])
        return '"name": "operator="' in callee
    return False


def judge(path):
    """The fault of the await at the end of `path` (a list of (node, index
    of the next node among its children)), or None where it stands alone."""
    nodes = [node for node, _ in path]
    # Up from the await to the statement holding it.
    top = len(nodes) - 1
    while top > 0 and not is_boundary(nodes[top - 1], nodes[top - 2] if top >= 2 else None):
        top -= 1
    if top == 0:
        return None
    container, at = path[top - 1]
    statement = nodes[top]
    if container['kind'] in CONTROL:
        place = 'body' if at in body_indexes(container) else 'head'
    else:
        place = 'statement'
    awaits, lambda_, logic = survey(statement)
    between = nodes[top:-1]
    if lambda_ or any(n['kind'] == 'LambdaExpr' for n in between):
        return 'an await beside a lambda'
    if place == 'head':
        return "an await in a condition or a statement's head"
    if place == 'body':
        return 'an await in an unbraced body'
    if awaits > 1:
        return 'an await beside another in one statement'
    if logic:
        return 'an await beside &&, || or ?:'
    # From the await up: what the code wrote around it.
    written = [(n, i) for n, i in path[top:-1] if n['kind'] not in TRANSPARENT]
    written.reverse()
    # A label before a statement belongs to the switch, not to the await.
    while written and written[-1][0]['kind'] in LABELS:
        written.pop()
    if not written:
        return None
    if written[0][0]['kind'] in CASTS:
        written = written[1:]
        if not written:
            return 'an await inside an expression'
    kinds = [n['kind'] for n, _ in written]
    if kinds == ['VarDecl', 'DeclStmt']:
        (decl, index), (statement_, _) = written
        if (decl.get('init') == 'c' and index == len(decl['inner']) - 1
                and len(statement_.get('inner', [])) == 1):
            return None
    elif len(kinds) == 1 and assigns(written[0][0]):
        rhs = 2 if kinds[0] == 'CXXOperatorCallExpr' else 1
        if written[0][1] == rhs:
            return None
    elif kinds == ['CoreturnStmt'] and written[0][1] == 0:
        return None
    return 'an await inside an expression'


def check_tree(tree):
    """Each written await of the tree, with its place and its fault."""
    found, path = [], []

    def visit(node):
        if node.get('kind') in AWAITS:
            found.append((where(node), judge(path + [(node, None)])))
        for index, child in children(node):
            if isinstance(child, dict) and 'kind' in child:
                path.append((node, index))
                visit(child)
                path.pop()
    visit(tree)
    return found


# --- Running clang -------------------------------------------------------------

def run(command, cwd):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def first_error(stderr):
    lines = stderr.decode('utf-8', 'replace').splitlines()
    errors = [line for line in lines if 'error' in line]
    return (errors or lines or ['no output'])[0].strip()


def make_pch(clang, prefix, flags, work, cwd):
    """A precompiled header of the build's prefix header (the standard and
    test library headers), so the dump holds the tree's own declarations
    only. Kept in the work folder by what it was made from."""
    # Forced includes of the tree's own headers stay out of it.
    flags = [f for i, f in enumerate(flags) if f not in ('-include', '-imacros')
             and (i == 0 or flags[i - 1] not in ('-include', '-imacros'))]
    language = [f for f in flags if not f.startswith(('-I', '-isystem', '-iquote', '-idirafter'))]
    with open(prefix, 'rb') as f:
        key = hashlib.sha256(repr((clang, prefix, language)).encode() + f.read()).hexdigest()[:16]
    pch = os.path.join(work, 'prefix-%s.pch' % key)
    if not os.path.exists(pch):
        result = run([clang] + flags + ['-w', '-x', 'c++-header', prefix, '-o', pch + '.tmp'], cwd)
        if result.returncode != 0:
            return None, first_error(result.stderr)
        os.replace(pch + '.tmp', pch)
    return pch, None


def parse(job):
    sys.setrecursionlimit(100000)
    # The dump's millions of small objects live until the unit is judged:
    # the collector would only walk them again and again.
    gc.disable()
    clang, source, flags, prefix, pch, cwd = job
    # Forced includes as the compiler proper takes them: the driver would
    # take a GCC precompiled header beside one for its own.
    command = [clang]
    for flag in flags:
        command += ['-Xclang', flag, '-Xclang'] if flag in ('-include', '-imacros') else [flag]
    if pch:
        command += ['-include-pch', pch]
    elif prefix:
        command += ['-Xclang', '-include', '-Xclang', prefix]
    command += ['-w', '-fsyntax-only', '-Xclang', '-ast-dump=json', source]
    result = run(command, cwd)
    if result.returncode != 0:
        return source, None, first_error(result.stderr)
    try:
        tree = json.loads(result.stdout, object_hook=Locations())
    except ValueError as error:
        return source, None, 'its syntax tree could not be read: %s' % error
    return source, check_tree(tree), None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    parser.add_argument('--folders', required=True)
    parser.add_argument('--build', required=True)
    parser.add_argument('--work')
    parser.add_argument('--clang', default='clang++')
    parser.add_argument('--jobs', type=int, default=min(2, os.cpu_count() or 1))
    options = parser.parse_args()
    sys.setrecursionlimit(100000)
    root = os.path.realpath(options.root)
    build = os.path.realpath(options.build)
    work = os.path.realpath(options.work or os.path.join(build, 'await_shape_check'))
    os.makedirs(work, exist_ok=True)
    folders = [os.path.join(root, f) for f in options.folders.split(',') if f]

    def ours(path):
        return any(path.startswith(f + os.sep) for f in folders)

    files = {}
    for folder in folders:
        for top, dirs, names in os.walk(folder):
            dirs.sort()
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES + HEADER_SUFFIXES):
                    path = os.path.join(top, name)
                    files[path] = SourceFile(path)

    commands_file = os.path.join(build, 'compile_commands.json')
    try:
        with open(commands_file) as f:
            entries = json.load(f)
    except (OSError, ValueError) as error:
        print('await_shape_check: no compile commands (%s): %s' % (commands_file, error))
        return 1
    # Each file the build compiles, with its flags: a batch of files
    # compiled as one (a unity source) gives its flags to each file it holds.
    commands = {}
    for entry in entries:
        source, flags, prefix = parse_flags(entry, folders)
        source = os.path.realpath(source)
        cwd = entry.get('directory', build)
        members = [source]
        if not ours(source):
            try:
                with open(source, encoding='utf-8', errors='replace') as f:
                    members = [os.path.normpath(m) for m in
                               re.findall(r'^\s*#\s*include\s*"([^"]+)"', f.read(), re.M)]
            except OSError:
                members = []
        for member in members:
            member = os.path.realpath(os.path.join(os.path.dirname(source), member))
            if ours(member) and member not in commands:
                commands[member] = (flags, prefix, cwd)

    found_at = {}

    def find(kind, current, name, dirs):
        key = (kind, os.path.dirname(current) if kind == '"' else '', name, dirs)
        if key not in found_at:
            found_at[key] = None
            for d in ([os.path.dirname(current)] if kind == '"' else []) + list(dirs):
                candidate = os.path.normpath(os.path.join(d, name.strip()))
                if candidate.startswith(root + os.sep) and os.path.isfile(candidate):
                    found_at[key] = candidate
                    break
        return found_at[key]

    def info(path):
        if path not in files:
            files[path] = SourceFile(path)
        return files[path]

    def closure(path, flags):
        """The tree's files a unit reads: its own and the headers it
        includes, as the include folders of its flags find them."""
        dirs = [f[2:] for f in flags if f.startswith('-I') and len(f) > 2]
        dirs += [f[8:] for f in flags if f.startswith('-isystem') and len(f) > 8]
        dirs += [flags[i + 1] for i, f in enumerate(flags[:-1]) if f in ('-I', '-isystem', '-iquote')]
        dirs = tuple(dirs)
        seen, todo = set(), [path]
        while todo:
            current = todo.pop()
            if current in seen:
                continue
            seen.add(current)
            for kind, name in info(current).includes:
                header = find(kind, current, name, dirs)
                if header:
                    todo.append(header)
        return seen

    # The units to parse: those whose files (their headers among them) hold
    # an await, or a token paste beside the coroutine header (a paste of a
    # macro's arguments can make the keyword).
    jobs, covered = [], set()
    for source in sorted(commands):
        if not source.endswith(SOURCE_SUFFIXES):
            continue
        flags, prefix, cwd = commands[source]
        if not files.get(source) and not os.path.isfile(source):
            continue
        reach = closure(source, flags)
        infos = [info(p) for p in reach]
        if any(i.awaits for i in infos) or (any(i.pastes for i in infos) and any(i.coroutines for i in infos)):
            jobs.append([source, flags, prefix, cwd])
            covered |= reach
    # A file holding an await that no unit of the build reaches is parsed on
    # its own, with the flags of the nearest file the build compiles.
    for path in sorted(list(files)):
        if ours(path) and files[path].awaits and path not in covered:
            near = sorted(commands, key=lambda c: (-len(os.path.commonpath([c, path])), c))
            if not near:
                jobs.append([path, ['-std=c++20', '-I' + os.path.join(root, 'src')], None, build])
                continue
            flags, prefix, cwd = commands[near[0]]
            jobs.append([path, flags, prefix, cwd])

    unparsed = []
    pchs = {}

    def precompile(job):
        source, flags, prefix, cwd = job
        pch = None
        if prefix and os.path.isfile(prefix) and not project_includes(prefix, root):
            key = (prefix, tuple(f for f in flags if not f.startswith(('-I', '-isystem'))))
            if key not in pchs:
                pchs[key] = make_pch(options.clang, prefix, flags, work, cwd)
            pch, error = pchs[key]
            if error:
                unparsed.append('%s: its prefix header %s cannot be precompiled: %s'
                                % (os.path.relpath(source, root), prefix, error))
                return None
        return [options.clang, source, flags, prefix, pch, cwd]

    def parse_all(jobs):
        with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, options.jobs)) as pool:
            return list(zip(jobs, pool.map(parse, jobs)))

    ready = [job for job in map(precompile, jobs) if job]
    outcomes = parse_all(ready)
    # A precompiled header kept from an earlier run goes stale when a
    # header it holds changes: made again, it serves the units it failed.
    stale = [job for job, (_, _, error) in outcomes if error and job[4]]
    if stale:
        for key, (pch, _) in list(pchs.items()):
            if pch and any(job[4] == pch for job in stale):
                os.remove(pch)
                del pchs[key]
        again = [job for job in (precompile([job[1], job[2], job[3], job[5]]) for job in stale) if job]
        retried = dict((job[1], outcome) for job, outcome in parse_all(again))
        outcomes = [(job, retried.get(job[1], outcome) if job in stale else outcome)
                    for job, outcome in outcomes]

    results = {}
    for job, (source, found, error) in outcomes:
        if error:
            unparsed.append('%s: cannot be parsed, so its awaits cannot be checked: %s'
                            % (os.path.relpath(source, root), error))
            continue
        for (path, line, offset), fault in found:
            if not path:
                continue
            path = os.path.realpath(os.path.join(job[5], path))
            # An await the dump shows twice (a template and its
            # instances) is refused if either place refuses it.
            if ours(path) and (fault or (path, offset) not in results):
                results[(path, offset)] = (line, fault)
    faults, lines_of = [], {}
    for (path, offset), (line, fault) in sorted(results.items()):
        if not fault:
            continue
        if path not in lines_of:
            with open(path, encoding='utf-8', errors='replace') as f:
                lines_of[path] = f.read().splitlines()
        text = lines_of[path][line - 1].strip() if line and line <= len(lines_of[path]) else ''
        message = '%s:%s: %s\n    %s' % (os.path.relpath(path, root), line, fault, text)
        if message not in faults:
            faults.append(message)
    if unparsed:
        print('Files holding awaits that cannot be parsed, so cannot be checked:')
        print('\n'.join(unparsed))
    if faults:
        print('Awaits GCC 12 builds unlike clang; write each as `co_await x;`, `T r = co_await x;`, '
              '`r = co_await x;` or `co_return co_await x;`:')
        print('\n'.join(faults))
    if unparsed or faults:
        return 1
    print('await_shape_check: %d awaits stand alone, in %d units parsed' % (len(results), len(ready)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
