// The property tables of the shop's objects: every row holds to what it declares on a live object.
#include <gtest/gtest.h>

#include "WorldRig.h"
#include "support/PropertyRows.h"
#include "world/grid/Building.h"
#include "world/grid/DragWidget.h"
#include "world/grid/Person.h"
#include "world/shop/CorvaneProp.h"
#include "world/shop/Customer.h"
#include "world/shop/Employee.h"
#include "world/shop/Flooring.h"
#include "world/shop/Outfit.h"
#include "world/shop/Shelf.h"

namespace {

const char kShop[] = R"(<levels><level name="shop"><tiles>
oooo
oooo
</tiles></level></levels>)";

// The class name goes into the trace because one helper checks many classes: without it, a failed
// row would not say whose table it belongs to.
template <class T>
void Check(const char* className, T& object) {
    SCOPED_TRACE(className);
    ExpectPropertyRowsHold(object);
}

TEST(PropertyRowsTest, EveryShopObjectHoldsToItsRows) {
    // Comes first so that it is destroyed last: the objects declared below go in reverse order
    // while the rig is still there.
    WorldRig rig{kShop, false};
    DragWidget widget(0, 0, nullptr, 1.0f, false);
    Check("DragWidget", widget);
    GridItem item(L"crate");
    Check("GridItem", item);
    Building building(L"bench");
    Check("Building", building);
    Flooring flooring(L"crate");
    Check("Flooring", flooring);
    Outfit outfit(L"crate");
    Check("Outfit", outfit);
    CorvaneProp prop(L"crate");
    Check("CorvaneProp", prop);
    Shelf shelf(L"crate");
    Check("Shelf", shelf);
    Person person(L"clerk");
    Check("Person", person);
    Customer customer(L"clerk");
    Check("Customer", customer);
    Employee employee(L"clerk");
    Check("Employee", employee);
    // Unlike the stack objects above, the grid is made by the rig and handed over as a pointer, so
    // it is dereferenced here to fit the reference that the check takes.
    Check("CorvaneGrid", *rig.AddGrid());
}

}  // namespace
