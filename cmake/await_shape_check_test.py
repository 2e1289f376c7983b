#!/usr/bin/env python3
# Runs the await shape check (await_shape_check.py) on small trees of its
# own, each with the compile commands a build would write: awaits standing
# alone pass, whichever compiler's commands and batches the build used; each
# shape GCC 12 mis-builds is refused with its file and line, however the
# text around it hides it; a file that cannot be parsed fails by name.
#   await_shape_check_test.py --script await_shape_check.py --work FOLDER [--clang clang++]
import argparse
import json
import os
import re
import shutil
import subprocess
import sys

TASK = r'''#pragma once
#include <coroutine>
#include <cstdint>

template <typename T>
struct ActivityTask {
    struct promise_type {
        ActivityTask get_return_object() { return {}; }
        std::suspend_never initial_suspend() { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_value(T) {}
        void unhandled_exception() {}
    };
    bool await_ready() { return true; }
    void await_suspend(std::coroutine_handle<>) {}
    T await_resume() { return T{}; }
};

enum class Kind { One, Two };
ActivityTask<uint32_t> first();
ActivityTask<uint32_t> more(int32_t n = 0);
int32_t f(int32_t v);
bool trace(const char* format, ...);
void go();
void later(ActivityTask<uint32_t> (*step)());
extern int32_t g;
extern bool ready, started, page, hook;
extern Kind kind;
'''
# Headers a unit reads: a macro that is the keyword, one that pastes it
# together, and one that pastes its arguments (`JOIN(co_, await)`).
HEADERS = {
    'src/part/task.h': TASK,
    'src/part/await.h': '#pragma once\n#define AWAIT co_await\n',
    'src/part/paste.h': '#pragma once\n#define AWAIT_PASTED(x) co_ ## await x\n',
    'src/part/join.h': '#pragma once\n#define JOIN(a, b) a##b\n',
}

ALONE = r'''#include "part/await.h"
#include "part/paste.h"
#include "part/task.h"

ActivityTask<uint32_t> fine()
{
    co_await first();
    const uint32_t ran = co_await more(1);
    ActivityTask<uint32_t> screen = first();
    const uint32_t shown = co_await screen;
    int32_t result = 0;
    if (!shown || ran > 0) {
        result = int32_t(co_await more(2));
        co_return uint32_t(co_await more(3));
    } else {
        co_await first();
    }
    const uint32_t cast = static_cast<uint32_t>(co_await first());
    switch (kind) {
    case Kind::One: result = co_await more(4); break;
    default: result = co_await more(5); break;
    }
    // if (co_await commented()) is no code, nor "if (co_await quoted())"
    if (trace("co_await ( // (")) {
        co_await first();
    }
    AWAIT first();
    const uint32_t pasted = AWAIT_PASTED(first());
    const uint32_t spliced = co_\
await first();
    later([]() -> ActivityTask<uint32_t> { co_return co_await first(); });
    co_return co_await more(result + int32_t(cast + pasted + spliced));
}
'''

# The awaits of the code above: written, spliced, and from each macro.
ALONE_AWAITS = 15

# Each shape refused: its file, the words of its fault, and the code (the
# line holding the await marked `/*!*/`). First those the sequences had, and
# a condition after a head's init-statement; then those a reading of the
# text missed: a head with deep parentheses, a parenthesis or a `//` in a
# string, a line splice, token pastes, and a macro from another header.
REFUSED = [
    ('if_not', 'in a condition', '''
    if (!co_await first()) /*!*/
        co_return 0;'''),
    ('if_and', 'in a condition', '''
    if (page && hook &&
        !co_await first()) /*!*/
        co_return 0;'''),
    ('while', 'in a condition', '''
    while (co_await first()) { /*!*/
        go();
    }'''),
    ('for', 'in a condition', '''
    for (int i = 0; i < 1 && co_await more(); ++i) {} /*!*/'''),
    ('for_no_init', 'in a condition', '''
    for (; co_await first();) { /*!*/
        go();
    }'''),
    ('for_init', 'in a condition', '''
    for (g = 0; co_await first(); ++g) /*!*/
        go();'''),
    ('for_in_init', 'in a condition', '''
    for (uint32_t i = co_await first(); i < 2; ++i) { /*!*/
        go();
    }'''),
    ('if_init', 'in a condition', '''
    if (g = 0; co_await first()) { /*!*/
        go();
    }'''),
    ('if_init_unbraced', 'in a condition', '''
    if (const int32_t r = f(f(1)); co_await first()) /*!*/
        go();'''),
    ('switch_init', 'in a condition', '''
    switch (g = 0; co_await first()) { /*!*/
    default: break;
    }'''),
    ('switch', 'in a condition', '''
    switch (co_await first()) { /*!*/
    default: break;
    }'''),
    ('and_init', 'beside &&, [|][|] or [?]:', '''
    const bool ran = started && co_await first() > 0; /*!*/
    co_return ran;'''),
    ('choice', 'beside &&, [|][|] or [?]:', '''
    const uint32_t r = hook ? co_await first() /*!*/
        : 0u;
    co_return r;'''),
    ('argument', 'inside an expression', '''
    trace("podium %u", co_await first()); /*!*/'''),
    ('call_of_it', 'inside an expression', '''
    g = f(co_await first()); /*!*/'''),
    ('operand', 'inside an expression', '''
    const uint32_t r = co_await first() + 1; /*!*/
    co_return r;'''),
    ('two', 'beside another in one statement', '''
    g = co_await first() + co_await more(); /*!*/'''),
    ('lambda', 'beside a lambda', '''
    const auto r = co_await [&] { return first(); }(); /*!*/
    co_return r;'''),
    ('capture', 'beside a lambda', '''
    auto keep = [v = co_await first()] { return v; }; /*!*/
    co_return keep();'''),
    ('body', 'in an unbraced body', '''
    if (ready)
        co_await first(); /*!*/'''),
    ('else_body', 'in an unbraced body', '''
    if (ready) {
        go();
    } else
        co_await first(); /*!*/'''),
    ('deep_for', 'in a condition', '''
    for (g = f(f(f(f(f(1))))); ((((((co_await first())))))); ++g) { /*!*/
        go();
    }'''),
    ('deep_if_init', 'in a condition', '''
    if (const int32_t r = f(f(f(f(f(1))))); co_await first()) /*!*/
        go();'''),
    ('string_parenthesis', 'in a condition', '''
    if (const char* open = "(("; co_await first()) /*!*/
        go();'''),
    ('string_comment', 'in a condition', '''
    const char* url = "http://x"; if (co_await first()) { go(); } /*!*/
    trace(url);'''),
    ('splice', 'in a condition', '''
    if (ready && /*!*/ co_\\
await first()) {
        go();
    }'''),
    ('splice_head', 'in a condition', '''
    for (g = 0; g < 2 && \\
        co_await first(); ++g) { /*!*/
        go();
    }'''),
    ('paste', 'in a condition', '''
    if (AWAIT_PASTED(first())) { /*!*/
        go();
    }'''),
    ('paste_arguments', 'in a condition', '''
    while (JOIN(co_, await) first()) { /*!*/
        go();
    }'''),
    ('macro', 'in a condition', '''
    if (AWAIT first()) { /*!*/
        go();
    }'''),
]


def unit(includes, body):
    return ''.join('#include "part/%s.h"\n' % h for h in includes) + (
        '\nActivityTask<uint32_t> shape()\n{%s\n    co_return 1;\n}\n' % body)


def marked(text):
    return [i + 1 for i, line in enumerate(text.splitlines()) if '/*!*/' in line][0]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)


def make_tree(tree, sources, style):
    """A tree with the headers, the sources and the compile commands a
    build of the given style writes: clang's, GCC's (its own options and a
    precompiled prefix header of the build's), or in batches."""
    shutil.rmtree(tree, ignore_errors=True)
    for name, text in HEADERS.items():
        write(os.path.join(tree, name), text)
    for name, text in sources.items():
        write(os.path.join(tree, name), text)
    build = os.path.join(tree, 'build')
    os.makedirs(build, exist_ok=True)
    built = [n for n in sorted(sources) if n.startswith('src/')]
    common = '-I%s/src -std=c++20' % tree
    # The standard headers precompiled, as the build does.
    prefix = os.path.join(build, 'cmake_pch.hxx')
    write(prefix, '#include <coroutine>\n#include <cstdint>\n')
    if style == 'gcc':
        write(prefix + '.gch', '')
        compiler = ('/usr/bin/g++ %s -O3 -DNDEBUG -fcoroutines -Wno-subobject-linkage '
                    '-fno-fat-lto-objects -include %s' % (common, prefix))
    else:
        compiler = ('/usr/bin/clang++ %s -O1 -fsanitize=address -Xclang -fno-pch-timestamp '
                    '-Xclang -include-pch -Xclang %s.pch -Xclang -include -Xclang %s' % (common, prefix, prefix))
    entries = []
    if style == 'unity':
        batch = os.path.join(build, 'Unity', 'unity_0_cxx.cxx')
        write(batch, ''.join('#include "%s/%s"\n' % (tree, n) for n in built))
        entries.append({'directory': build, 'file': batch,
                        'command': '%s -o unity_0.o -c %s' % (compiler, batch)})
    else:
        for n in built:
            entries.append({'directory': build, 'file': os.path.join(tree, n),
                            'command': '%s -o %s.o -c %s' % (compiler, n, os.path.join(tree, n))})
    write(os.path.join(build, 'compile_commands.json'), json.dumps(entries, indent=1))
    return build


def run_check(options, tree, build):
    result = subprocess.run([sys.executable, options.script, '--root', tree, '--folders', 'src,tools',
                             '--build', build, '--clang', options.clang],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return result.returncode, result.stdout.decode('utf-8', 'replace')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--script', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--clang', default='clang++')
    options = parser.parse_args()
    failures = []

    # Awaits standing alone pass, from every kind of build's commands; and
    # each is seen (the one spliced and those of macros among them), not
    # passed for want of reading it.
    for style in ('clang', 'gcc', 'unity'):
        tree = os.path.join(options.work, 'alone_' + style)
        build = make_tree(tree, {'src/part/alone.cpp': ALONE}, style)
        code, output = run_check(options, tree, build)
        if code != 0 or '%d awaits stand alone' % ALONE_AWAITS not in output:
            failures.append('awaits standing alone, %s build: refused:\n%s' % (style, output))

    # Every refused shape in a file of its own; one more in a file the build
    # does not compile, parsed with its neighbour's flags.
    sources, expected = {}, {}
    for name, words, body in REFUSED:
        includes = ['task'] + [header for header, word in (('await', 'AWAIT '), ('paste', 'AWAIT_PASTED'),
                                                             ('join', 'JOIN(')) if word in body]
        path = 'src/part/%s.cpp' % name
        sources[path] = unit(includes, body)
        expected[name] = (path, marked(sources[path]), words)
    sources['tools/unbuilt.cpp'] = unit(['task'], '\n    while (co_await first()) { /*!*/\n        go();\n    }')
    expected['unbuilt'] = ('tools/unbuilt.cpp', marked(sources['tools/unbuilt.cpp']), 'in a condition')
    # Every shape from clang's commands; a few from GCC's and from batches.
    few = {'src/part/if_not.cpp', 'src/part/paste_arguments.cpp', 'tools/unbuilt.cpp'}
    for style in ('clang', 'gcc', 'unity'):
        tree = os.path.join(options.work, 'refused_' + style)
        if style != 'clang':
            sources = {path: text for path, text in sources.items() if path in few}
            expected = {name: seed for name, seed in expected.items() if seed[0] in few}
        build = make_tree(tree, sources, style)
        code, output = run_check(options, tree, build)
        if code == 0:
            failures.append('refused shapes, %s build: passed:\n%s' % (style, output))
        named = set()
        for name, (path, line, words) in sorted(expected.items()):
            pattern = r'(^|\n)%s:%d: an await %s' % (re.escape(path), line, words)
            if not re.search(pattern, output):
                failures.append('%s, %s build: not refused at %s:%d with "%s":\n%s'
                                % (name, style, path, line, words, output))
            named.add('%s:%d:' % (path, line))
        # Nothing else refused: each fault is one of the seeded lines.
        for text in output.splitlines():
            if re.match(r'^(src|tools)/', text) and text.split(' ')[0] not in named:
                failures.append('%s build: refused what stands alone: %s' % (style, text))

    # A file that holds an await and cannot be parsed fails by its name.
    tree = os.path.join(options.work, 'unparsed')
    broken = unit(['task'], '\n    co_await undeclared();')
    build = make_tree(tree, {'src/part/alone.cpp': ALONE, 'src/part/broken.cpp': broken}, 'clang')
    code, output = run_check(options, tree, build)
    if code == 0 or not re.search(r'(^|\n)src/part/broken\.cpp: cannot be parsed', output):
        failures.append('a file that cannot be parsed: not named:\n%s' % output)
    if 'alone.cpp' in output:
        failures.append('a file that cannot be parsed: its neighbour refused too:\n%s' % output)

    if failures:
        print('\n\n'.join(failures))
        return 1
    print('await_shape_check_test: every shape refused where it stands, every await alone passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
