/*
 * Checks what a Customer reports through its named properties and which of those names lead to a
 * float that can be animated. The first test walks a table of paths: Read resolves a path to a
 * value and Describe turns it into tagged text, so one string comparison covers both type and
 * content. The second writes through the pointer the customer hands out and reads the same name
 * back.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../app/AppFakes.h"
#include "data/PropertyValue.h"
#include "world/shop/Customer.h"

namespace {

// A value as "tag:text", so a false and a 0 read apart.
std::string Describe(const PropertyValue& v) {
    const char* tag = v.GetTag() == PropertyValue::kBool   ? "bool"
                      : v.GetTag() == PropertyValue::kInt  ? "int"
                      : v.GetTag() == PropertyValue::kReal ? "real"
                      : v.IsString()                       ? "string"
                                                           : "object";
    std::string text;
    for (wchar_t c : v.ToString()) text += char(c);
    return std::string(tag) + ":" + text;
}

// "desires.0x1" reads "desires" of the customer, then "0x1" of that.
PropertyValue Read(Customer& customer, const std::string& path) {
    // Without a dot, find gives npos and the min cuts it to the whole path. For "desires.0x1" the
    // dot is at 7, so the first name is "desires" and the rest starts at 8.
    const size_t dot = path.find('.');
    const std::wstring first(path.begin(), path.begin() + long(std::min(dot, path.size())));
    PropertyValue v = customer.GetProperty(first);
    if (dot == std::string::npos) return v;
    ExtendedPropertyInterface* object = v.ToPropertyInterface();
    // This text matches no row of the table, so a wrong type shows up as a failed comparison and
    // not as a null dereference.
    if (!object) return PropertyValue(L"<not an object>");
    return object->GetProperty(std::wstring(path.begin() + long(dot) + 1, path.end()));
}

TEST(CustomerTest, PropertiesOfANewAndAFilledCustomer) {
    AppRig app;
    Customer fresh(L"shopper");
    Customer filled(L"shopper");
    filled.SetOutfit(L"evening");
    // Four desires make 3 the last index: -1, 4 and 5 lie outside and read bool:false.
    filled.GetDesires().assign({L"hat", L"scarf", L"coat", L"boots"});
    filled.GetSatisfaction()[L"hat"] = 3;
    // A stored 0 must read int:0, while "coat", which has no entry, reads bool:false.
    filled.GetSatisfaction()[L"scarf"] = 0;
    const struct {
        Customer* customer;
        const char* path;
        const char* value;
    } cases[] = {
        {&fresh, "patience", "real:0"},
        {&fresh, "starting_patience", "real:0"},
        {&fresh, "changing_room_probability", "real:0"},
        {&fresh, "outfit", "string:"},
        {&fresh, "desires.length", "int:0"},
        {&fresh, "desires.0", "bool:false"},
        {&fresh, "satisfaction.hat", "bool:false"},
        {&filled, "outfit", "string:evening"},
        {&filled, "desires.length", "int:4"},
        {&filled, "desires.0", "string:hat"},
        {&filled, "desires.0x1", "string:scarf"},
        {&filled, "desires.3", "string:boots"},
        {&filled, "desires.-1", "bool:false"},
        {&filled, "desires.4", "bool:false"},
        {&filled, "desires.5", "bool:false"},
        {&filled, "satisfaction.hat", "int:3"},
        {&filled, "satisfaction.scarf", "int:0"},
        {&filled, "satisfaction.coat", "bool:false"},
        {&filled, "satisfaction.Hat", "bool:false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Describe(Read(*c.customer, c.path)), c.value) << c.path;
}

TEST(CustomerTest, TheThreeFloatsAndTheSpeedAreAnimatable) {
    AppRig app;
    Customer customer(L"shopper");
    int bits = 0;
    const struct {
        const wchar_t* name;
        float value;
    } cases[] = {{L"patience", 30}, {L"starting_patience", 40}, {L"changing_room_probability", 0.25f}, {L"path_speed", 2}};
    for (const auto& c : cases) {
        float* p = customer.FindAnimatableProperty(c.name, bits);
        ASSERT_NE(p, nullptr);
        *p = c.value;
        // Reading by name proves that the pointer leads to the customer's live value and not to a
        // copy.
        EXPECT_EQ(customer.GetProperty(c.name).ToReal(), c.value);
    }
    // Other names still reach the widget's own.
    EXPECT_NE(customer.FindAnimatableProperty(L"opacity", bits), nullptr);
    EXPECT_EQ(customer.FindAnimatableProperty(L"outfit", bits), nullptr);
}

}  // namespace
