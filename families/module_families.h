// The module families' registrations: binds every family's behaviour to its
// classes in the module registry.  The modules call it through the registrar
// a program installs when it starts (InstallModuleFamilies, modules/module.h).
#pragma once

void RegisterModuleFamilies();
