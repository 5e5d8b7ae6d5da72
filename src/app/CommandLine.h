#pragma once
#include <functional>
#include <optional>
#include <string>

// The program's command line: the program file's path and the text the entry point was given,
// both kept process-wide before the application exists, and the split of that text into switches.
class CommandLine {
public:
    static void SetProgramPath(const std::string& path);
    static const std::string& GetProgramPath();
    // The whole text, program path first (quoted when it has blanks).
    static void SetText(const std::string& text);
    static const std::string& GetText();

    // A program file named "*.scr", in any case, is a screen saver.
    static bool NamesScreenSaver(const std::string& programPath);

    // The text after the program path, from the first blank on; none when nothing follows the
    // path, or when the path's closing quote is missing (then nothing is parsed).
    [[nodiscard]] static std::optional<std::string> Arguments(const std::string& text);

    // What the split asks while it runs: a switch may end the program or turn the screen-saver
    // mode on, and the rest of the text is read accordingly.
    struct Handlers {
        std::function<void(const std::string& name, const std::string& value)> onSwitch;
        // In screen-saver mode "/p" takes the word after its blank as the value.
        std::function<bool()> screenSaverMode;
        std::function<bool()> stopped;
    };
    // '"' toggles quoting (the quotes are dropped); '=' or ':' outside quotes starts the value; a
    // blank outside quotes ends the pair.
    static void Tokenize(const std::string& text, const Handlers& handlers);
};
