/*
 * Keeps a map from screen name to callable and runs entries by name. Run is the one path to a
 * callable: RunMovie only packs its arguments into a ScreenCall and goes through it. The map's
 * transparent comparison lets lookups use a string_view without building a string, and its
 * ordering makes Names and Describe list the names sorted.
 */
#include "shell/screens.h"

void ScreenRegistry::Register(std::string_view name, Function function)
{
    // Registering a name again replaces its function. An empty function removes the entry instead,
    // so Run finds nothing it cannot call.
    if (function)
        m_screens[std::string(name)] = std::move(function);
    else
        Unregister(name);
}

void ScreenRegistry::Unregister(std::string_view name)
{
    auto it = m_screens.find(name);
    if (it != m_screens.end())
        m_screens.erase(it);
}

void ScreenRegistry::Clear()
{
    m_screens.clear();
}

bool ScreenRegistry::Has(std::string_view name) const
{
    return m_screens.find(name) != m_screens.end();
}

std::vector<std::string> ScreenRegistry::Names() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_screens)
        names.push_back(entry.first);
    return names;
}

int ScreenRegistry::Run(std::string_view name, const ScreenCall& call) const
{
    auto it = m_screens.find(name);
    if (it == m_screens.end())
        return kScreenFailed;
    // A copy: a screen may change the registry while it runs.
    Function function = it->second;
    return function(call);
}

int ScreenRegistry::RunMovie(std::string_view movieName, int titleFlag) const
{
    ScreenCall call;
    call.movieName = std::string(movieName);
    call.titleFlag = titleFlag;
    return Run(screen::kMovieDialog, call);
}

std::string ScreenRegistry::Describe() const
{
    if (m_screens.empty())
        return "screens: none registered (menus, movies, editor and campaign unavailable)";
    std::string line = "screens:";
    for (const auto& entry : m_screens)
        line += " " + entry.first;
    return line;
}

ScreenRegistry& Screens()
{
    static ScreenRegistry registry;
    return registry;
}
