// lan_enumeration.cpp: finding games on the local network by broadcast, and answering the requests of others.

#include "net/lan_enumeration.h"

#include "net/config_strings.h"

namespace vesk {

// The module-wide advertising switch; initially on.
static NMBoolean gAdvertisingGames = true;

// Least version: no broadcast socket is opened before local discovery is built, so an enumeration cannot start.
NMErr tcp_NMStartEnumeration(NMConfigRef /*config*/, NMEnumerationCallbackPtr /*callback*/, void * /*context*/,
    NMBoolean /*active*/)
{
    return kNMEnumerationFailedErr;
}

// Least version: an enumeration never starts, so every configuration is one that is not enumerating.
NMErr tcp_NMIdleEnumeration(NMConfigRef /*config*/)
{
    return kNMNotEnumeratingErr;
}

// Least version: as above, nothing is ever enumerating.
NMErr tcp_NMEndEnumeration(NMConfigRef /*config*/)
{
    return kNMNotEnumeratingErr;
}

// Least version: as above, no game is ever found that a configuration could be pointed at.
NMErr tcp_NMBindEnumerationItemToConfig(NMConfigRef /*config*/, NMHostID /*id*/)
{
    return kNMNotEnumeratingErr;
}

void tcp_NMStartAdvertising(NMEndpointRef /*endpoint*/)
{
    gAdvertisingGames = true;
}

void tcp_NMStopAdvertising(NMEndpointRef /*endpoint*/)
{
    gAdvertisingGames = false;
}

// Least version: the request format is local discovery's, not built yet, so every datagram is its owner's.
bool internally_handled_datagram(NMEndpointRef /*endpoint*/)
{
    return false;
}

} // namespace vesk
