/*
 * Destroying the catalogue deletes every product pointer its list holds.
 */
#include "catalogue/UpdateTargetsInfo.h"

UpdateTargetsInfo::~UpdateTargetsInfo()
{
    for (auto* product : Products)
        delete product;
}
