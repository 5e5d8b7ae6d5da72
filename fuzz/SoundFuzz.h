#pragma once
// What the three sound-file targets share: the bytes become "sounds/fuzz" + extension in an
// archive built in memory, the real sound manager loads them through its whole chain (and writes
// its cached copy), an instance plays them into a manual output, and whatever the reader gives
// must come back unchanged through a plain WAV copy.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/FileUtil.h"
#include "data/PakInterface.h"
#include "data/PakWriter.h"
#include "fuzz/FuzzSupport.h"
#include "media/DSoundManager.h"
#include "media/SoundInstance.h"
#include "media/SoundReaders.h"
#include "platform/AudioMixer.h"

namespace fuzz {

using SoundReader = std::shared_ptr<const platform::AudioBuffer> (*)(const std::string&, std::string*);

inline int FuzzSoundFile(const uint8_t* data, size_t size, const std::string& extension, SoundReader reader) {
    static const bool ready = [] {
        std::filesystem::current_path(ScratchFolder());
        SetAppDataFolder(ScratchFile("user/"));
        return true;
    }();
    (void)ready;
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFile("user"), ignored);

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    PakWriter writer;
    if (!writer.AddFile("sounds\\fuzz" + extension, bytes, 0)) return 0;
    WriteBytes(ScratchFile("sounds.pak"), writer.Build());
    PakInterface pak;
    if (!pak.MountArchive("sounds.pak")) __builtin_trap();

    auto output = std::make_unique<platform::ManualAudioOutput>();
    platform::ManualAudioOutput* speaker = output.get();
    platform::AudioMixer mixer(std::move(output));
    {
        DSoundManager sounds(&mixer);
        if (sounds.LoadSound(0, "sounds/fuzz")) {
            SoundInstance* instance = sounds.GetSoundInstance(0);
            if (!instance) __builtin_trap();
            instance->AdjustPitch(size % 49 - 24.0);
            instance->SetPan(int(size % 20001) - 10000);
            instance->Play(size % 2 == 0, true);
            speaker->Render(4096);
        }
    }

    std::string error;
    if (auto buffer = reader("sounds/fuzz" + extension, &error)) {
        if (!error.empty()) __builtin_trap();
        const std::string copy = ScratchFile("user/copy.wav");
        if (!WriteCachedWav(*buffer, copy)) __builtin_trap();
        auto again = LoadWav(copy);
        if (!again || again->Format() != buffer->Format() || again->Bytes() != buffer->Bytes()) __builtin_trap();
    }
    return 0;
}

}  // namespace fuzz
