// The settings document: keys and values looked up ignoring ASCII case,
// key paths in one canonical form, and the file's text form (parsed and
// written). The store (settings.cpp) keeps one document per file.
#include "platform/settings_document.h"

#include <string>

namespace platform {

namespace {

// Only A to Z change. Other bytes, Latin-1 letters included, pass through whatever the locale, so
// names differing only in an accented capital stay distinct.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The inverse of LineParser::quoted: whatever is escaped here must have a case there. The byte
// 0xE9 goes out as \xe9, from hex[14] and hex[9].
void appendQuoted(std::string& out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        // Unsigned, because a plain char may be negative: the range test and the index c >> 4
        // below both need 0 to 255.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Bytes outside printable ASCII are escaped: the game's texts are
            // Latin-1 and the file should stay plain ASCII for any editor.
            if (c < 0x20 || c >= 0x7F) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Gives 0 to 15, or -1 for anything else. Callers also pass -1 themselves for a position past the
// end of the line, so one test covers both.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The parse's failure: its reason when one is wanted.
bool refuse(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

// A cursor over one line, without its line end. It holds only a view, so the text must outlive it.
// Every step keeps pos at or below line.size(), which the substr(pos, ...) calls rely on: past the
// end they would throw.
struct LineParser {
    std::string_view line;
    size_t pos = 0;

    bool atEnd() const { return pos >= line.size(); }
    void skipBlanks()
    {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
    }
    bool take(char c)
    {
        if (pos < line.size() && line[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Matches case exactly and leaves pos alone on a mismatch, so the caller can try one word
    // after another from the same place.
    bool takeWord(std::string_view word)
    {
        if (line.substr(pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    // On success pos stands just after the closing quote and what follows is the caller's to
    // judge. On failure out may hold the part read so far.
    bool quoted(std::string& out, std::string* error)
    {
        out.clear();
        if (!take('"'))
            return refuse(error, "expected '\"'");
        while (pos < line.size()) {
            char c = line[pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the line's last character has nothing to escape, so the text counts
            // as unterminated.
            if (pos >= line.size())
                break;
            char e = line[pos++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                int hi = pos < line.size() ? hexDigit(line[pos]) : -1;
                int lo = pos + 1 < line.size() ? hexDigit(line[pos + 1]) : -1;
                // Exactly two digits are needed. \x00 is refused too, in keeping with
                // settings_Parse, which turns away a raw zero byte: no name or text read from a
                // file holds one.
                if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
                    return refuse(error, "bad \\x escape");
                out += char(hi * 16 + lo);
                pos += 2;
                break;
            }
            default: return refuse(error, "unknown escape");
            }
        }
        return refuse(error, "unterminated text");
    }

    // Decimal, or hex after 0x. It stops at the first character that is no digit of the base:
    // "12a" gives 12 and leaves the "a", which settings_Parse then refuses as text after the
    // value.
    bool number(uint32_t& value, std::string* error)
    {
        uint64_t v = 0;
        int base = 10;
        if (line.substr(pos, 2) == "0x" || line.substr(pos, 2) == "0X") {
            base = 16;
            pos += 2;
        }
        // Taken after the prefix, so a bare "0x" counts as no number.
        size_t start = pos;
        while (pos < line.size()) {
            int d = hexDigit(line[pos]);
            if (d < 0 || d >= base)
                break;
            v = v * uint64_t(base) + uint64_t(d);
            // Checked at each digit: v is at most 0xFFFFFFFF before the next multiplication, so
            // the 64-bit sum cannot wrap however long the number is.
            if (v > 0xFFFFFFFFull)
                return refuse(error, "number out of range");
            ++pos;
        }
        if (pos == start)
            return refuse(error, "expected a number");
        value = uint32_t(v);
        return true;
    }

    bool hexBytes(std::vector<uint8_t>& out, std::string* error)
    {
        out.clear();
        skipBlanks();
        // Nothing after "hex:" is a valid empty value; settings_Format writes one that way.
        if (atEnd())
            return true;
        for (;;) {
            skipBlanks();
            int hi = pos < line.size() ? hexDigit(line[pos]) : -1;
            int lo = pos + 1 < line.size() ? hexDigit(line[pos + 1]) : -1;
            if (hi < 0 || lo < 0)
                return refuse(error, "expected two hex digits");
            out.push_back(uint8_t(hi * 16 + lo));
            pos += 2;
            skipBlanks();
            // A comma promises another byte: "01,02" gives two, while "01," fails on the next
            // turn.
            if (!take(','))
                return true;
        }
    }
};

} // namespace

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

bool normalisePath(std::string_view path, std::string& out)
{
    out.clear();
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '\\')
            ++i;
        size_t start = i;
        while (i < path.size() && path[i] != '\\') {
            if (static_cast<unsigned char>(path[i]) < 0x20 || path[i] == 0x7F)
                return false;
            ++i;
        }
        if (i > start) {
            if (!out.empty())
                out += '\\';
            out.append(path.substr(start, i - start));
        }
    }
    return true;
}

bool validName(std::string_view name) { return name.find('\0') == std::string_view::npos; }

// Compares whole paths, so path must already be in the form normalisePath gives. The pointer is
// into doc.keys and may not outlive a key being added.
SettingsKey* findKey(SettingsDocument& doc, std::string_view path)
{
    for (auto& key : doc.keys)
        if (equalNoCase(key.path, path))
            return &key;
    return nullptr;
}

SettingsKey& ensureKey(SettingsDocument& doc, const std::string& path)
{
    // Every key above gets its own section, as the registry creates them.
    size_t cut = path.rfind('\\');
    // Parents first: a\b\c adds a, then a\b, then itself, so a new key comes after those above it
    // in the written file. The path must be canonical, or a leading separator would make a key
    // with an empty path.
    if (cut != std::string::npos)
        ensureKey(doc, path.substr(0, cut));
    if (SettingsKey* key = findKey(doc, path))
        return *key;
    doc.keys.push_back(SettingsKey{path, {}});
    return doc.keys.back();
}

SettingValue* findValue(SettingsKey& key, std::string_view name)
{
    for (auto& [n, v] : key.values)
        if (equalNoCase(n, name))
            return &v;
    return nullptr;
}

void putValue(SettingsKey& key, std::string_view name, SettingValue value)
{
    // An existing value keeps its place and the spelling of its name; only the contents change.
    // When a file repeats a name under one key, the last line wins.
    if (SettingValue* existing = findValue(key, name))
        *existing = std::move(value);
    else
        key.values.emplace_back(std::string(name), std::move(value));
}

bool isBelow(std::string_view path, std::string_view parent)
{
    if (parent.empty())
        return !path.empty();
    // The separator test keeps "ab" from counting as below "a", and the size test needs at least
    // one character after it. A key is not below itself.
    return path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
           equalNoCase(path.substr(0, parent.size()), parent);
}

// False does not mean an empty document: whatever lines did read are in it, and the loader saves
// them in place of a damaged file. Only a null text with a size fails outright, with no reason
// given.
bool settings_Parse(const char* text, size_t size, SettingsDocument& document, std::string* error)
{
    document = SettingsDocument{};
    if (error)
        error->clear();
    if (!text && size)
        return false;
    std::string_view all(text ? text : "", text ? size : 0);
    SettingsKey* current = nullptr;
    // Values under a key line that did not read belong to no key we know:
    // they are left out until the next key line that reads.
    bool underBadKey = false;
    bool clean = true;
    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A line that does not read is left out and the rest is read on: one
        // damaged line costs its own value, not every value after it. The
        // first is the one named.
        auto fail = [&](const std::string& what) {
            // clean is still true only at the first failure, so it must be cleared after this
            // test. The loader's lineOf reads the number back out of "line N: ", counted from 1.
            if (error && clean)
                *error = "line " + std::to_string(lineNumber) + ": " + what;
            clean = false;
        };
        if (line.find('\0') != std::string_view::npos) {
            fail("zero byte");
            continue;
        }

        LineParser p{line};
        p.skipBlanks();
        if (p.atEnd() || line[p.pos] == ';' || line[p.pos] == '#')
            continue;

        if (p.take('[')) {
            // The last bracket closes the path, so a key's own name may hold one: [a]b] is the key
            // a]b.
            size_t close = line.find_last_of(']');
            std::string path;
            if (close == std::string_view::npos || close < p.pos) {
                fail("expected ']'");
            } else if (line.find_first_not_of(" \t", close + 1) != std::string_view::npos) {
                fail("text after ']'");
            } else if (!normalisePath(line.substr(p.pos, close - p.pos), path) || path.empty()) {
                fail("bad key path");
            } else {
                // No key is added until the next key line, which sets current anew, so the pointer
                // holds for the values between.
                current = &ensureKey(document, path);
                underBadKey = false;
                continue;
            }
            current = nullptr;
            underBadKey = true;
            continue;
        }

        std::string name, what;
        if (!p.quoted(name, &what)) {
            fail(what);
            continue;
        }
        if (!current) {
            // The bad key line has already been reported; its values are dropped without a failure
            // of their own.
            if (!underBadKey)
                fail("value outside a key");
            continue;
        }
        p.skipBlanks();
        if (!p.take('=')) {
            fail("expected '='");
            continue;
        }
        p.skipBlanks();
        SettingValue value;
        bool read = true;
        if (p.takeWord("dword:")) {
            value.type = SettingType::Dword;
            read = p.number(value.dword, &what);
        } else if (p.takeWord("hex:")) {
            value.type = SettingType::Binary;
            read = p.hexBytes(value.bytes, &what);
        } else {
            value.type = SettingType::String;
            read = p.quoted(value.text, &what);
        }
        if (read) {
            p.skipBlanks();
            // Comments stand only on lines of their own: a ';' after a value lands here and the
            // whole line is left out.
            if (!p.atEnd()) {
                what = "text after the value";
                read = false;
            }
        }
        if (!read) {
            fail(what);
            continue;
        }
        // Reached only when the whole line has read, so a damaged line never overwrites an earlier
        // good value of that name.
        putValue(*current, name, std::move(value));
    }
    return clean;
}

std::string settings_Format(const SettingsDocument& document)
{
    static const char hex[] = "0123456789abcdef";
    // Starts with ';', so settings_Parse skips it.
    std::string out = "; VRAX 2 settings. Values: \"Name\"=dword:NUMBER, \"Name\"=\"TEXT\", \"Name\"=hex:01,02\n";
    for (const auto& key : document.keys) {
        out += "\n[";
        out += key.path;
        out += "]\n";
        for (const auto& [name, value] : key.values) {
            appendQuoted(out, name);
            out += '=';
            switch (value.type) {
            case SettingType::Dword: out += "dword:" + std::to_string(value.dword); break;
            case SettingType::String: appendQuoted(out, value.text); break;
            case SettingType::Binary:
            // Missing has no form of its own: it is written as its bytes and reads back as Binary.
            case SettingType::Missing:
                out += "hex:";
                for (size_t i = 0; i < value.bytes.size(); ++i) {
                    if (i)
                        out += ',';
                    out += hex[value.bytes[i] >> 4];
                    out += hex[value.bytes[i] & 15];
                }
                break;
            }
            out += '\n';
        }
    }
    return out;
}

} // namespace platform
