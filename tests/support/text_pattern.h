#pragma once
// Regular expressions for the tests (ECMAScript syntax). std::regex's
// templates cost about a minute of compile time in each file that uses them
// under the sanitizers: the tests reach them through this class, compiled
// once in tests/support.
#include <memory>
#include <string>
#include <vector>

class TextPattern {
public:
    explicit TextPattern(const std::string& pattern);
    ~TextPattern();
    TextPattern(const TextPattern&) = delete;
    TextPattern& operator=(const TextPattern&) = delete;

    // Whether the pattern matches somewhere in text.
    bool search(const std::string& text) const;
    // Every match in text, in order, each as its groups (0: the whole match).
    std::vector<std::vector<std::string>> matches(const std::string& text) const;
    // Every match in each line of text, in order, as its groups alone (the
    // whole match left out): a table's rows read off a screen's lines.
    std::vector<std::vector<std::string>> lineRows(const std::string& text) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
};
