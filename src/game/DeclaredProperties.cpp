#include <string_view>

#include "game/MyGameApp.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/GameStats.h"
#include "gamedata/ItemStats.h"
#include "gamedata/LevelStats.h"
#include "gamedata/PlayerState.h"
#include "render/Image.h"
#include "ui/script/AnimationWidget.h"
#include "ui/widgets/DynamicWidget.h"
#include "world/grid/Building.h"
#include "world/grid/DragWidget.h"
#include "world/grid/GridItem.h"
#include "world/grid/Person.h"
#include "world/shop/CorvaneGrid.h"
#include "world/shop/CorvaneProp.h"
#include "world/shop/Customer.h"
#include "world/shop/Employee.h"
#include "world/shop/Flooring.h"
#include "world/shop/Outfit.h"
#include "world/shop/Shelf.h"

namespace {

template <class T>
bool Declares(std::wstring_view name) {
    for (const auto& row : T::PropertyRows())
        if (row.name == name) return true;
    return false;
}

// Every class whose properties scripts read, by its table. A script may read a name of an object
// that lacks it on purpose (a drag's object is a prop or an outfit's icon): only a name none of
// these declares is a misspelling worth telling.
constexpr bool (*kTables[])(std::wstring_view) = {
    Declares<DynamicWidget>, Declares<AnimationWidget>, Declares<Image>,
    Declares<LEVEL>, Declares<LEVEL_GOAL>, Declares<LEVEL_ITEM>,
    Declares<CORVANE_LEVEL>, Declares<LEVEL_CUSTOMER>, Declares<LEVEL_EMPLOYEE>, Declares<LEVEL_OUTFIT>,
    Declares<LEVEL_UNLOCKABLE>, Declares<CorvanePlayerState>, Declares<CLOTHING>, Declares<OUTFIT>,
    Declares<ITEM_TYPE>, Declares<BUILDING_TYPE>, Declares<PROP_TYPE>, Declares<PERSON_TYPE>, Declares<EMPLOYEE_TYPE>,
    Declares<DragWidget>, Declares<GridItem>, Declares<Building>, Declares<Person>,
    Declares<CorvaneGrid>, Declares<CorvaneProp>, Declares<Shelf>, Declares<Outfit>, Declares<Flooring>,
    Declares<Customer>, Declares<Employee>,
};

}  // namespace

bool MyGameApp::IsDeclaredProperty(std::wstring_view name) const {
    for (bool (*declares)(std::wstring_view) : kTables)
        if (declares(name)) return true;
    return false;
}
