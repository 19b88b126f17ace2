/*
 * Turns a program's arguments into options and plain words by looking each one up in a caller's
 * table, and lays out help text from the same kind of table. Parsing is one pass from left to
 * right that stops at the first error and returns its message; an empty string means success.
 * Options and words go into separate lists, each with its argv index, so their original order can
 * be recovered.
 */
#include "screen/command_options.h"

#include <cstring>

namespace kem {

namespace {

const OptionSpec* by_name(const std::vector<OptionSpec>& table, const std::string& name) {
    for (const OptionSpec& o : table)
        if (name == o.name) return &o;
    return nullptr;
}

const OptionSpec* by_letter(const std::vector<OptionSpec>& table, char letter) {
    for (const OptionSpec& o : table)
        if (o.letter != 0 && o.letter == letter) return &o;
    return nullptr;
}

}  // namespace

// On an error, out still holds what was read before the failing argument.
std::string read_command_words(const std::vector<OptionSpec>& table, int argc, char** argv, CommandWords& out) {
    out = CommandWords{};
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A lone "-" is shorter than two characters and so counts as a word, as does everything
        // after "--".
        if (options_end || a.size() < 2 || a[0] != '-') {
            out.words.push_back(a);
            out.word_at.push_back(i);
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        OptionUse use;
        use.at = i;
        const OptionSpec* spec = nullptr;
        bool attached = false;  // the value came with the option ("--kind=tel", "-ofile")
        if (a[1] == '-') {
            const size_t eq = a.find('=');
            // Without '=' eq is npos, and substr then keeps the whole argument.
            use.spelled = a.substr(0, eq);
            spec = by_name(table, use.spelled.substr(2));
            if (spec && eq != std::string::npos) {
                if (!spec->value) return "option '" + use.spelled + "' takes no value";
                use.value = a.substr(eq + 1);
                attached = true;
            }
        } else {
            use.spelled = a.substr(0, 2);
            spec = by_letter(table, a[1]);
            if (spec && a.size() > 2) {
                // "-oFILE"; a flag has no letters bundled with it here.
                if (!spec->value) return "unknown option '" + a + "'";
                use.value = a.substr(2);
                attached = true;
            }
        }
        if (!spec) return "unknown option '" + (a[1] == '-' ? use.spelled : a) + "'";
        use.id = spec->id;
        if (spec->value && !attached) {
            if (i + 1 >= argc) return "option '" + use.spelled + "' needs a value (" + spec->value + ")";
            // The next argument is taken whatever it looks like: "-o --kind" gives -o the value
            // "--kind".
            use.value = argv[++i];
        }
        out.options.push_back(use);
    }
    return "";
}

std::string option_help(const std::vector<OptionSpec>& table) {
    constexpr size_t HELP_COLUMN = 24;
    std::string text;
    for (const OptionSpec& o : table) {
        std::string forms = "  ";
        forms += o.letter ? std::string("-") + o.letter + ", " : "    ";
        forms += std::string("--") + o.name;
        if (o.value) forms += std::string("=") + o.value;
        // Help lines go beside the forms when they leave room, else below.
        std::string line = forms;
        // Forms of up to 22 characters fit, leaving at least two spaces before the help.
        if (line.size() + 2 > HELP_COLUMN) {
            text += line + "\n";
            line.clear();
        }
        const char* h = o.help;
        while (*h) {
            const char* end = std::strchr(h, '\n');
            const size_t n = end ? static_cast<size_t>(end - h) : std::strlen(h);
            // Pads either the forms or an emptied line, so continuation lines align too.
            line.resize(HELP_COLUMN, ' ');
            line.append(h, n);
            text += line + "\n";
            line.clear();
            h += n;
            // Stepping over the break here means a trailing one adds no blank line.
            if (*h == '\n') ++h;
        }
    }
    return text;
}

}  // namespace kem
