/*
 * Checks one-shots, counted loops and fades of a player that sits on the sound registry. Time here
 * is the number of Update calls: gaps and fades advance with them, so the tests step the player by
 * hand. One-shots are counted as mixer voices, while a loop is looked up as the playing instance
 * of its id, which is null once the loop has ended. Nothing is rendered, so a started sound goes
 * on until it is stopped.
 */
#include "media/SoundPlayer.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "SoundRig.h"

namespace {

using namespace audio_test;

// Two loaded one-second sounds, 3 and 7, and a player whose effect volume the test sets.
struct PlayerRig : SoundRig {
    double sfxVolume = 1.0;
    // The function reads the member at each call, so a test can change it at any time. It holds
    // this, so the rig has to stay where it was built.
    SoundPlayer player{sounds.get(), [this] { return sfxVolume; }};

    PlayerRig() {
        PutWav("s.wav", Sine(44100, 500, 44100), 44100);
        EXPECT_TRUE(sounds->LoadSound(3, "s"));
        EXPECT_TRUE(sounds->LoadSound(7, "s"));
    }
    // The first playing instance of the id, whether a loop or a one-shot.
    SoundInstance* Loop(int id) { return sounds->GetPlayingInstance(id); }
    // The volume factors a loop's instance had after each of `updates` updates.
    std::vector<double> Fade(int id, int updates) {
        // -1.0 stands for no playing instance, which a volume of 0.0 could not tell from a silent
        // loop.
        std::vector<double> volumes;
        for (int i = 0; i < updates; ++i) {
            player.Update();
            volumes.push_back(Loop(id) ? Loop(id)->GetVolume() : -1.0);
        }
        return volumes;
    }
};

TEST(SoundPlayerTest, OneShotsKeepTheirGap) {
    PlayerRig rig;
    // A gap of 0 still needs one update in between: the updates since the last play must exceed
    // the gap.
    rig.player.PlayOnce(7, 0, 1.0);
    rig.player.PlayOnce(7, 0, 1.0);
    EXPECT_EQ(rig.mixer->GetVoiceCount(), 1) << "twice in one update plays once";
    rig.player.Update();
    rig.player.PlayOnce(7, 0, 0.5);
    EXPECT_EQ(rig.mixer->GetVoiceCount(), 2);

    // Gaps are kept by id, so sound 3 plays in the same update as sound 7.
    rig.player.PlayOnce(3, 10, 0.5);
    SoundInstance* first = rig.Loop(3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetVolume(), 0.5) << "the new instance's own factor";
    for (int i = 0; i < 10; ++i) rig.player.Update();
    rig.player.PlayOnce(3, 10, 1.0);
    EXPECT_EQ(rig.mixer->GetVoiceCount(), 3) << "10 updates after: refused";
    rig.player.Update();
    rig.player.PlayOnce(3, 10, 1.0);
    EXPECT_EQ(rig.mixer->GetVoiceCount(), 4) << "11 updates after: played";
}

TEST(SoundPlayerTest, LoopsCountTheirReferences) {
    PlayerRig rig;
    // Both starts share one instance, and it takes as many stops to end it.
    rig.player.StartLoop(3, 0);
    rig.player.StartLoop(3, 0);
    ASSERT_NE(rig.Loop(3), nullptr);
    EXPECT_EQ(rig.Loop(3)->GetVolume(), 1.0) << "no fade: as it was";
    rig.player.StopLoop(3, 0);
    EXPECT_NE(rig.Loop(3), nullptr) << "one reference left";
    rig.player.StopLoop(3, 0);
    EXPECT_EQ(rig.Loop(3), nullptr);
    rig.player.StopLoop(3, 0);  // no loop: ignored
    rig.player.StopLoop(9, 0.5f);

    rig.player.StartLoop(3, 0);
    rig.player.StartLoop(7, 0);
    rig.player.StopAllLoops();
    EXPECT_EQ(rig.Loop(3), nullptr);
    EXPECT_EQ(rig.Loop(7), nullptr);
}

TEST(SoundPlayerTest, FadesInAndOutInSinglePrecision) {
    PlayerRig rig;
    rig.player.StartLoop(3, 0.25f);
    ASSERT_NE(rig.Loop(3), nullptr);
    EXPECT_EQ(rig.Loop(3)->GetVolume(), 0.0) << "starts silent";
    // The fade time is a step per update: four steps of 0.25 reach 1.0, where it stays. Quarters
    // are exact in binary, so the values can be compared exactly.
    EXPECT_EQ(rig.Fade(3, 5), (std::vector<double>{0.25, 0.5, 0.75, 1.0, 1.0}));

    rig.player.StopLoop(3, 0.25f);
    EXPECT_EQ(rig.Fade(3, 4), (std::vector<double>{0.75, 0.5, 0.25, -1.0})) << "released at 0";

    // 0.01 in single precision falls short of 1.0 after 100 steps.
    rig.player.StartLoop(7, 0.01f);
    // fade[99] is the volume after 100 steps, so the fade needs a 101st, which is capped at 1.0.
    const std::vector<double> fade = rig.Fade(7, 101);
    EXPECT_LT(fade[99], 1.0);
    EXPECT_EQ(fade[100], 1.0);
}

// The effect volume is a factor of every fade and of a loop given its volume back.
TEST(SoundPlayerTest, SilencedLoopsKeepPlaying) {
    PlayerRig rig;
    rig.sfxVolume = 0.5;
    rig.player.StartLoop(3, 0.5f);
    // One fade step of 0.5 times the effect volume of 0.5.
    EXPECT_EQ(rig.Fade(3, 1), (std::vector<double>{0.25}));
    // There is no loop for id 4, and it is passed over.
    rig.player.SilenceLoops(true, {3, 4});
    ASSERT_NE(rig.Loop(3), nullptr);
    EXPECT_EQ(rig.Loop(3)->GetVolume(), 0.0);
    EXPECT_TRUE(rig.Loop(3)->IsPlaying());
    rig.player.SilenceLoops(false, {3});
    // Back to what the half-done fade had reached, not to the full effect volume of 0.5.
    EXPECT_EQ(rig.Loop(3)->GetVolume(), 0.25);
}

// A fade-out that ends stops the update: the loops after it fade one update later.
TEST(SoundPlayerTest, FadesRunInAscendingIdOrder) {
    PlayerRig rig;
    rig.player.StartLoop(3, 0);
    rig.player.StartLoop(7, 0);
    rig.player.StopLoop(3, 0.5f);
    rig.player.StopLoop(7, 0.5f);
    rig.player.Update();
    EXPECT_EQ(rig.Loop(3)->GetVolume(), 0.5);
    EXPECT_EQ(rig.Loop(7)->GetVolume(), 0.5);
    // Loop 3 reaches 0 and ends, which cuts this update short before loop 7.
    rig.player.Update();
    EXPECT_EQ(rig.Loop(3), nullptr);
    ASSERT_NE(rig.Loop(7), nullptr);
    EXPECT_EQ(rig.Loop(7)->GetVolume(), 0.5) << "not reached in this update";
    rig.player.Update();
    EXPECT_EQ(rig.Loop(7), nullptr);

    // A start during a fade-out raises the count but the fade still ends the loop.
    rig.player.StartLoop(3, 0);
    rig.player.StopLoop(3, 1.0f);
    rig.player.StartLoop(3, 0);
    rig.player.Update();
    EXPECT_EQ(rig.Loop(3), nullptr);
}

TEST(SoundPlayerTest, NoFreeSlotRecordsNothing) {
    PlayerRig rig;
    std::vector<SoundInstance*> busy;
    for (int i = 0; i < 32; ++i) {
        busy.push_back(rig.sounds->GetSoundInstance(7));
        // Looping and without auto-release, so all 32 slots stay taken.
        busy.back()->Play(true, false);
    }
    rig.player.StartLoop(3, 0);
    EXPECT_EQ(rig.Loop(3), nullptr);
    busy[0]->Release();
    rig.player.StopLoop(3, 0);  // ignored: there is no loop
    rig.player.StartLoop(3, 0);
    ASSERT_NE(rig.Loop(3), nullptr);
    // Had the failed start been counted, this single stop would leave the loop running.
    rig.player.StopLoop(3, 0);
    EXPECT_EQ(rig.Loop(3), nullptr) << "the one reference was the only one";
}

}  // namespace
