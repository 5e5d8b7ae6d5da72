#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/CriticalSection.h"
#include "data/Parser.h"
#include "ui/script/ScriptCommand.h"

class ScriptVocabularies;

// The animation library: every animation of "animations.xml" and the files it includes, by name.
// The loading thread fills it while the main thread already plays scripts, so every access takes
// the lock; nothing is evaluated while it is held. Records are shared: a widget keeps playing
// the record it took even when a later definition replaces it or the library is cleared.
class AnimationRegistry {
public:
    using Records = std::map<std::wstring, std::shared_ptr<AnimationRecord>>;

    AnimationRegistry() = default;
    AnimationRegistry(const AnimationRegistry&) = delete;
    AnimationRegistry& operator=(const AnimationRegistry&) = delete;

    // The record of the name; an unknown name gets an empty record of its own that the library
    // does not keep (made-up names must not grow it), so playing it plays nothing.
    std::shared_ptr<AnimationRecord> Find(const std::wstring& name, bool* known = nullptr);
    // Asks without creating.
    bool Has(const std::wstring& name) const;
    // The name takes the record; a name defined twice keeps the later definition.
    void Put(std::shared_ptr<AnimationRecord> record);
    size_t GetCount() const;
    // In name order.
    std::vector<std::wstring> GetNames() const;
    void Clear();
    // The whole library at once: these records take its place, and it gives back what it held.
    Records Exchange(Records records);
    // True the first time a property name no object knows is met since the library was last
    // replaced: its scripts are told of each such name once, as of an unknown command.
    bool FirstToTellOfProperty(const std::wstring& name);

private:
    mutable CriticalSection m_lock;
    Records m_records;
    std::set<std::wstring> m_toldUnknownProperties;
};

extern AnimationRegistry gAnimationRegistry;

// The reader of the animation library. Constructed, it reads the first file and every file the
// "include" elements name, breadth first, each file once. Count-only, it only counts the
// "animation" elements (the start-up pass); otherwise it fills gAnimationRegistry, reporting each
// animation as one loading step. Each record is built apart and enters the library whole at its
// end, so the main thread never sees a half-read script. Given the vocabularies (every one
// registered by then), it reports each command name none of them knows once, with the file and
// line where it first stands: a misspelt command would otherwise do nothing without a word.
class AnimationStats final : public Parser {
public:
    // Files are read as folder + name, from the archive or as loose files.
    explicit AnimationStats(bool countOnly, std::function<void()> onStep = nullptr,
                            const std::string& firstFile = "animations.xml", std::string folder = "properties/",
                            const ScriptVocabularies* vocabularies = nullptr);

    int GetAnimationCount() const { return m_animationCount; }
    static bool HasAnimation(const std::wstring& name) { return gAnimationRegistry.Has(name); }

    void OnStartElement(const std::wstring& name) override;
    void OnEndElement(const std::wstring& name) override;
    void OnText(const std::wstring&) override {}

private:
    void AddFile(const std::wstring& name);
    void CloseRecords();
    void CheckName(const std::wstring& name);

    bool m_countOnly;
    int m_animationCount = 0;
    std::function<void()> m_onStep;
    std::string m_folder;
    // Where the next command goes; the top is at the back.
    std::deque<std::vector<ScriptCommand>*> m_open;
    // The records being read (an "animation" may stand inside another), with the depth of the
    // list stack at which each was opened.
    std::vector<std::pair<std::shared_ptr<AnimationRecord>, size_t>> m_records;
    // Elements inside a refused command are refused with it.
    int m_refusedDepth = 0;
    std::vector<std::string> m_files;
    std::set<std::string> m_listed;
    std::string m_currentFile;
    const ScriptVocabularies* m_vocabularies;
    std::set<std::wstring> m_unknownNames;
};
