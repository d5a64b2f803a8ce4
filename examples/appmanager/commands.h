#pragma once

#include "examples/appmanager/request.h"

/// The commands that --help describes. Each gives true for success and false for a refusal, and
/// looks at its operands before it touches the phone.
namespace appmanager {

bool install(const Request& request);
bool installOverTheAir(const Request& request);
bool check(const Request& request);
bool list(const Request& request);
bool uninstall(const Request& request);
bool move(const Request& request);
bool preload(const Request& request);
bool send(const Request& request);
bool bundle(const Request& request);

bool showPermissions(const Request& request);
bool showProperties(const Request& request);
bool showSettings(const Request& request);
bool showSplash(const Request& request);

bool installNative(const Request& request);
bool uninstallNative(const Request& request);
bool installTheme(const Request& request);

} // namespace appmanager
