/*
 * Compiles a regular expression once per object and runs it over a whole text or over each of its
 * lines.
 */
#include "support/text_pattern.h"

#include <regex>
#include <sstream>

struct TextPattern::Compiled {
    std::regex expression;
};

// A malformed pattern throws std::regex_error here, not at the first search.
TextPattern::TextPattern(const std::string& pattern) : m_compiled(new Compiled{std::regex(pattern)}) {}

// Defined where Compiled is complete, because unique_ptr needs the full type to delete it.
TextPattern::~TextPattern() = default;

bool TextPattern::search(const std::string& text) const { return std::regex_search(text, m_compiled->expression); }

std::vector<std::vector<std::string>> TextPattern::matches(const std::string& text) const
{
    std::vector<std::vector<std::string>> found;
    for (std::sregex_iterator it(text.begin(), text.end(), m_compiled->expression), end; it != end; ++it) {
        std::vector<std::string> groups;
        // A group that took no part gives an empty string, so the group numbers stay fixed.
        for (size_t i = 0; i < it->size(); ++i)
            groups.push_back((*it)[i].str());
        found.push_back(std::move(groups));
    }
    return found;
}

std::vector<std::vector<std::string>> TextPattern::lineRows(const std::string& text) const
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    // With (\w+)=(\d+), the line "a=1 b=2" gives two rows, {a, 1} and {b, 2}.
    for (std::string l; std::getline(lines, l);)
        for (const std::vector<std::string>& m : matches(l))
            rows.emplace_back(m.begin() + 1, m.end());
    return rows;
}
