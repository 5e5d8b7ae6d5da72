// The property tables of the game's records: every row holds to what it declares.
#include <gtest/gtest.h>

#include "GamedataTestFiles.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/GameStats.h"
#include "gamedata/ItemStats.h"
#include "gamedata/PlayerState.h"
#include "support/PropertyRows.h"

namespace {

template <class T>
void Check(const char* className) {
    // The trace lasts until Check returns, so a failing row is reported with the record's name.
    SCOPED_TRACE(className);
    T record;
    ExpectPropertyRowsHold(record);
}

TEST(PropertyRowsTest, EveryRecordHoldsToItsRows) {
    // Declared first so that it lives through the whole test. Its one level is the "a" that
    // SetCurrentLevel names further down.
    GameLevels levels(R"(<levels><level name="a"><tiles>o</tiles></level></levels>)");
    Check<LEVEL_GOAL>("LEVEL_GOAL");
    Check<LEVEL_ITEM>("LEVEL_ITEM");
    Check<LEVEL>("LEVEL");
    Check<LEVEL_UNLOCKABLE>("LEVEL_UNLOCKABLE");
    Check<LEVEL_OUTFIT>("LEVEL_OUTFIT");
    Check<LEVEL_CUSTOMER>("LEVEL_CUSTOMER");
    Check<LEVEL_EMPLOYEE>("LEVEL_EMPLOYEE");
    Check<CORVANE_LEVEL>("CORVANE_LEVEL");
    Check<CLOTHING>("CLOTHING");
    Check<OUTFIT>("OUTFIT");
    Check<ITEM_TYPE>("ITEM_TYPE");
    Check<PERSON_TYPE>("PERSON_TYPE");
    Check<BUILDING_TYPE>("BUILDING_TYPE");
    Check<PROP_TYPE>("PROP_TYPE");
    Check<EMPLOYEE_TYPE>("EMPLOYEE_TYPE");
    // This state goes without Check, which would leave no place to select a level between building
    // the object and testing its rows.
    CorvanePlayerState state;
    state.SetCurrentLevel(L"a");
    SCOPED_TRACE("CorvanePlayerState");
    ExpectPropertyRowsHold(state);
}

}  // namespace
