// The stock battlefields of the generated data set by name, and the test
// names made of them (for the tools' tests, which link the generator).
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "tools/stock_battlefields.h"

// Every stock battlefield's name in the generator's order; with
// `singleOnly` only the single-player ones (the network ones are named
// "[<places>] ...").
inline std::vector<std::string> StockBattlefieldNames(bool singleOnly = false)
{
    std::vector<std::string> names;
    for (const datagen::StockBattlefieldPlan& s : datagen::StockBattlefieldPlans())
        if (!singleOnly || s.name[0] != '[') names.push_back(s.name);
    return names;
}

// A test's name: the letters and digits of `text` ("[2] Duel" gives "2Duel").
inline std::string TestNameOf(const std::string& text)
{
    std::string name;
    for (const char c : text)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}
