#include "engine/installed_copy.h"

#include "storage/device_layout.h"
#include "storage/index_file.h"

namespace plix {
namespace {

/// The target device first. Factory suites are never looked for from elsewhere.
QList<AM_Global::Device> searchOrder(AM_Global::Device target)
{
    switch (target) {
    case AM_Global::Phone:
        return {target, AM_Global::Card1, AM_Global::Card2};
    case AM_Global::Card1:
        return {target, AM_Global::Phone, AM_Global::Card2};
    default:
        return {target, AM_Global::Phone, AM_Global::Card1};
    }
}

bool isSameSuite(const IndexEntry& entry, const J2ME_PLIX_SuiteProperties& manifest,
                 AM_Global::Device device)
{
    // A card's index could otherwise pass a suite on the phone off as this one.
    if (!layoutOf(device)->owns(entry.id) || entry.name != manifest.name)
        return false;
    return entry.vendor == manifest.vendor ||
           (device == AM_Global::Preload && entry.vendor == kFactoryBlank);
}

} // namespace

std::optional<InstalledCopy> findInstalledCopy(const J2ME_PLIX_SuiteProperties& manifest,
                                               AM_Global::Device target)
{
    for (const AM_Global::Device device : searchOrder(target)) {
        const std::optional<QList<IndexEntry>> index =
            readIndexEntriesNamed(indexPathOf(device), manifest.name);
        if (!index && device == target)
            return std::nullopt;
        // A damaged card must not keep suites off the phone or the other card.
        if (!index)
            continue;
        for (const IndexEntry& entry : *index) {
            if (isSameSuite(entry, manifest, device))
                return InstalledCopy{device, entry.id, entry.version};
        }
    }
    return InstalledCopy{};
}

} // namespace plix
