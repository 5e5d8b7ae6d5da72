#pragma once
// A sound manager over a mixer that the test renders, a game folder as the working folder, a
// per-user folder for the cached copies, and a clock that moves when told.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/FileUtil.h"
#include "media/DSoundInstance.h"
#include "media/DSoundManager.h"
#include "media/SoundFile.h"
#include "media/SoundReaders.h"
#include "platform/AudioMixer.h"
#include "platform/AudioSignals.h"
#include "platform/FakeClock.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "support/WorkingFolder.h"

inline const std::string kMediaFixtures = std::string(CORVANE_FIXTURES) + "/media/";

struct SoundRig {
    platform::FakeClock clock;
    TempFolder temp;
    std::string game = Folder("game/");
    std::string data = Folder("data/");
    WorkingFolder cwd{game};
    platform::ManualAudioOutput* output = nullptr;
    std::unique_ptr<platform::AudioMixer> mixer;
    std::unique_ptr<DSoundManager> sounds;

    SoundRig() {
        SetAppDataFolder(data);
        auto o = std::make_unique<platform::ManualAudioOutput>();
        output = o.get();
        mixer = std::make_unique<platform::AudioMixer>(std::move(o));
        sounds = std::make_unique<DSoundManager>(mixer.get());
    }
    ~SoundRig() {
        sounds.reset();
        SetAppDataFolder("");
    }

    // A file in the game folder, from bytes or from a fixture.
    void Put(const std::string& name, const std::string& bytes) { WriteFile(game + name, bytes); }
    void PutFixture(const std::string& name, const std::string& fixture) { Put(name, ReadFile(kMediaFixtures + fixture)); }
    // 16-bit mono samples as a plain WAV file.
    void PutWav(const std::string& name, const std::vector<int16_t>& samples, int rate) {
        EXPECT_TRUE(WriteCachedWav(*audio_test::Pcm16(samples, rate), game + name));
    }

    std::vector<int16_t> Render(int frames) { return output->Render(frames); }
    DSoundInstance* Instance(int id) { return static_cast<DSoundInstance*>(sounds->GetSoundInstance(id)); }
    platform::AudioMixer::VoiceId Voice(SoundInstance* instance) {
        return static_cast<DSoundInstance*>(instance)->GetVoice();
    }

private:
    std::string Folder(const std::string& name) {
        std::filesystem::create_directories(temp / name);
        return temp / name;
    }
};
