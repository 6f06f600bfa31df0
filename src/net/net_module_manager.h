// net_module_manager.h: the network-module layer: the one door every connection goes through, its handles,
// callbacks and errors, and the network subsystem's calls that the rest of the program makes.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "metaserver/metaserver_game_hooks.h"
#include "net/chat_back_log.h"

namespace vesk {

struct new_game_data;
struct missing_plugin_info;
struct command_header;

// The NetModule interface's own scalar types.
using NMType = uint32_t; // four-character code, first character in the most significant byte
using NMErr = int32_t;   // 0 is success
using NMFlags = uint32_t;
using NMBoolean = uint8_t;
using NMUInt32 = uint32_t;
using NMUInt16 = uint16_t;
using NMUInt8 = uint8_t;
using NMSInt32 = int32_t;
using NMHostID = uint32_t; // the IPv4 address in host byte order for the TCP/IP module

inline constexpr NMFlags kNMBlocking = 1;
inline constexpr NMFlags kOpenNone = 0;   // passive: listen
inline constexpr NMFlags kOpenActive = 1; // connect
inline constexpr int kNMNameLength = 32;
inline constexpr int kNMCopyrightLen = 32;
inline constexpr NMUInt32 kNMNoEndpointLimit = 0xFFFFFFFFu;

inline constexpr NMType kTCPIPProtocol = make_tag("Inet");

enum NMCallbackCode : int32_t {
    kNMConnectRequest = 1,
    kNMDatagramData = 2,
    kNMStreamData = 3,
    kNMFlowClear = 4,
    kNMAcceptComplete = 5,
    kNMHandoffComplete = 6,
    kNMEndpointDied = 7,
    kNMCloseComplete = 8,
    kNMOpenConnectionIdle = 9,
};

enum NMEnumerationCommand : int32_t {
    kNMEnumAdd = 1,
    kNMEnumDelete = 2,
    kNMEnumClear = 3,
};

// The manager's errors.
inline constexpr NMErr errNoMemory = -108;
inline constexpr NMErr errBadPacketDefinition = -1000;
inline constexpr NMErr errBadShortAlignment = -1001;
inline constexpr NMErr errBadLongAlignment = -1002;
inline constexpr NMErr errBadPacketDefinitionSize = -1003;
inline constexpr NMErr errBadVersion = -1004;
inline constexpr NMErr errParamErr = -1005;
inline constexpr NMErr errNoMoreNetModules = -1006;
inline constexpr NMErr errModuleNotFound = -1007;
inline constexpr NMErr errBadConfig = -1008;
inline constexpr NMErr errFunctionNotBound = -1009;
inline constexpr NMErr errNoMem = -1010;

// The modules' errors, passed through the manager unchanged.
inline constexpr NMErr kNMOpenEndpointFailedErr = -5000;
inline constexpr NMErr kNMOutOfMemoryErr = -4999;
inline constexpr NMErr kNMParameterErr = -4998;
inline constexpr NMErr kNMTimeoutErr = -4997;
inline constexpr NMErr kNMInvalidConfigErr = -4996;
inline constexpr NMErr kNMNewerVersionErr = -4995;
inline constexpr NMErr kNMOpenFailedErr = -4994;
inline constexpr NMErr kNMAcceptFailedErr = -4993;
inline constexpr NMErr kNMConfigStringTooSmallErr = -4992;
inline constexpr NMErr kNMResourceErr = -4991;
inline constexpr NMErr kNMAlreadyEnumeratingErr = -4990;
inline constexpr NMErr kNMNotEnumeratingErr = -4989;
inline constexpr NMErr kNMEnumerationFailedErr = -4988;
inline constexpr NMErr kNMNoDataErr = -4987;
inline constexpr NMErr kNMProtocolInitFailedErr = -4985;
inline constexpr NMErr kNMInternalErr = -4984;
inline constexpr NMErr kNMMoreDataErr = -4983;
inline constexpr NMErr kNMUnknownPassThrough = -4982;
inline constexpr NMErr kNMAddressNotFound = -4981;
inline constexpr NMErr kNMAddressNotValidYet = -4980;
inline constexpr NMErr kNMWrongModeErr = -4979;
inline constexpr NMErr kNMBadStateErr = -4978;
inline constexpr NMErr kNMTooMuchDataErr = -4977;
inline constexpr NMErr kNMCantBlockErr = -4976;
inline constexpr NMErr kNMInitFailedErr = -4975;
inline constexpr NMErr kNMFlowErr = -4974;
inline constexpr NMErr kNMProtocolErr = -4793;
inline constexpr NMErr kNMModuleInfoTooSmall = -4792;

// A module's own handles: its endpoint and configuration records.
struct NMEndpointPriv;
struct NMProtocolConfigPriv;
using NMEndpointRef = NMEndpointPriv *;
using NMConfigRef = NMProtocolConfigPriv *;

struct NMModuleInfo {
    NMUInt32 size; // the caller's size of the record on input, the module's on output
    NMType type;
    char name[kNMNameLength];
    char copyright[kNMCopyrightLen];
    NMUInt32 maxPacketSize;
    NMUInt32 maxEndpoints;
    NMUInt32 flags;
};
enum : NMUInt32 {
    kNMModuleHasStream = 1,
    kNMModuleHasDatagram = 2,
    kNMModuleHasExpedited = 4,
    kNMModuleRequiresIdleTime = 8,
};

struct NMEnumerationItem {
    NMHostID id;
    char *name;
    NMUInt32 customEnumDataLen;
    void *customEnumData;
};

struct Endpoint;
using PEndpointRef = Endpoint *;
struct ProtocolConfig;
using PConfigRef = ProtocolConfig *;

using NMEndpointCallbackFunction = void (*)(NMEndpointRef endpoint, void *context, NMCallbackCode code, NMErr error,
    void *cookie);
using PEndpointCallbackFunction = void (*)(PEndpointRef endpoint, void *context, NMCallbackCode code, NMErr error,
    void *cookie);
using NMEnumerationCallbackPtr = void (*)(void *context, NMEnumerationCommand command, NMEnumerationItem *item);

// The 25 entry points of a module, in the order of its table.
enum {
    kNMGetModuleInfo,
    kNMOpen,
    kNMClose,
    kNMAcceptConnection,
    kNMRejectConnection,
    kNMIsAlive,
    kNMSetTimeout,
    kNMCreateConfig,
    kNMGetConfigLen,
    kNMGetConfig,
    kNMDeleteConfig,
    kNMIdle,
    kNMFunctionPassThrough,
    kNMInitProtocol,
    kNMShutdownProtocol,
    kNMSendDatagram,
    kNMReceiveDatagram,
    kNMSend,
    kNMReceive,
    kNMBindEnumerationItemToConfig,
    kNMStartEnumeration,
    kNMIdleEnumeration,
    kNMEndEnumeration,
    kNMStopAdvertising,
    kNMStartAdvertising,
    NUMBER_OF_MODULE_FUNCTIONS
};

using NMGetModuleInfoPtr = NMErr (*)(NMModuleInfo *info);
using NMOpenPtr = NMErr (*)(NMConfigRef config, NMEndpointCallbackFunction callback, void *context,
    NMEndpointRef *endpoint, NMBoolean active);
using NMClosePtr = NMErr (*)(NMEndpointRef endpoint, NMBoolean orderly);
using NMAcceptConnectionPtr = NMErr (*)(NMEndpointRef endpoint, void *cookie, NMEndpointCallbackFunction callback,
    void *context);
using NMRejectConnectionPtr = NMErr (*)(NMEndpointRef endpoint, void *cookie);
using NMIsAlivePtr = NMBoolean (*)(NMEndpointRef endpoint);
using NMSetTimeoutPtr = NMErr (*)(NMEndpointRef endpoint, NMUInt32 timeout);
using NMCreateConfigPtr = NMErr (*)(const char *config_string, NMType game_id, const char *game_name,
    const void *enum_data, NMUInt32 enum_data_len, NMConfigRef *config);
using NMGetConfigLenPtr = NMSInt32 (*)(NMConfigRef config);
using NMGetConfigPtr = NMErr (*)(NMConfigRef config, char *string, int16_t *length);
using NMDeleteConfigPtr = NMErr (*)(NMConfigRef config);
using NMIdlePtr = NMErr (*)(NMEndpointRef endpoint);
using NMFunctionPassThroughPtr = NMErr (*)(NMEndpointRef endpoint, NMType selector, void *parameters);
using NMInitProtocolPtr = NMErr (*)();
using NMShutdownProtocolPtr = NMErr (*)();
using NMSendDatagramPtr = NMErr (*)(NMEndpointRef endpoint, const void *data, NMUInt32 size, NMFlags flags);
using NMReceiveDatagramPtr = NMErr (*)(NMEndpointRef endpoint, void *data, NMUInt32 *size, NMFlags *flags);
using NMSendPtr = NMSInt32 (*)(NMEndpointRef endpoint, const void *data, NMUInt32 size, NMFlags flags);
using NMReceivePtr = NMErr (*)(NMEndpointRef endpoint, void *data, NMUInt32 *size, NMFlags *flags);
using NMBindEnumerationItemToConfigPtr = NMErr (*)(NMConfigRef config, NMHostID id);
using NMStartEnumerationPtr = NMErr (*)(NMConfigRef config, NMEnumerationCallbackPtr callback, void *context,
    NMBoolean active);
using NMIdleEnumerationPtr = NMErr (*)(NMConfigRef config);
using NMEndEnumerationPtr = NMErr (*)(NMConfigRef config);
using NMStopAdvertisingPtr = void (*)(NMEndpointRef endpoint);
using NMStartAdvertisingPtr = void (*)(NMEndpointRef endpoint);

// A table slot holds any entry; the caller casts it to the slot's type.
using NMProcPtr = void (*)();
// The entry in a slot of a module's table; null for an index out of range.
NMProcPtr get_net_proc(NMType type, int32_t n_proc_id);

struct protocol_identifier {
    int32_t version; // always 1
    NMType type;
    char name[kNMNameLength];
};
using NMProtocol = protocol_identifier;

enum : int16_t {
    _state_unknown, // open
    _state_closing,
    _state_closed,
};

struct callback_data {
    PEndpointCallbackFunction user_callback;
    void *user_context;
};

// One open connection or listener as the manager sees it.
struct Endpoint {
    uint32_t cookie; // 'UBER' while live, 'bad ' once cleaned up
    NMType type;
    int16_t state;
    PEndpointRef parent; // the listener an accepted endpoint came from
    callback_data callback;
    NMEndpointRef module;

    NMGetModuleInfoPtr NMGetModuleInfo;
    NMGetConfigLenPtr NMGetConfigLen;
    NMGetConfigPtr NMGetConfig;
    NMOpenPtr NMOpen;
    NMClosePtr NMClose;
    NMAcceptConnectionPtr NMAcceptConnection;
    NMRejectConnectionPtr NMRejectConnection;
    NMSendDatagramPtr NMSendDatagram;
    NMReceiveDatagramPtr NMReceiveDatagram;
    NMSendPtr NMSend;
    NMReceivePtr NMReceive;
    NMSetTimeoutPtr NMSetTimeout;
    NMIsAlivePtr NMIsAlive;
    NMFunctionPassThroughPtr NMFunctionPassThrough;
    NMIdlePtr NMIdle;
    NMStopAdvertisingPtr NMStopAdvertising;
    NMStartAdvertisingPtr NMStartAdvertising;

    PEndpointRef next;
};

inline constexpr uint32_t PENDPOINT_COOKIE = make_tag("UBER");
inline constexpr uint32_t BAD_COOKIE = make_tag("bad ");

// One protocol configuration.
struct ProtocolConfig {
    NMType type;
    NMConfigRef configuration_data;
    void *NMConfig; // spare, never set

    NMInitProtocolPtr NMInitProtocol;
    NMShutdownProtocolPtr NMShutdownProtocol;
    NMCreateConfigPtr NMCreateConfig;
    NMGetConfigLenPtr NMGetConfigLen;
    NMGetConfigPtr NMGetConfig;
    NMDeleteConfigPtr NMDeleteConfig;
    NMFunctionPassThroughPtr NMFunctionPassThrough;
    NMBindEnumerationItemToConfigPtr NMBindEnumerationItemToConfig;
    NMStartEnumerationPtr NMStartEnumeration;
    NMIdleEnumerationPtr NMIdleEnumeration;
    NMEndEnumerationPtr NMEndEnumeration;
};

inline constexpr int MAXIMUM_CACHED_ENDPOINTS = 8;
inline constexpr int MAXIMUM_DOOMED_ENDPOINTS = 8;

// Start and list of protocols. InitUber runs once at start-up, after every game subsystem.
NMBoolean InitUber();
// Closes every open endpoint (for at most 10 seconds) and frees what the manager holds.
void EndUber();
NMErr GetIndexedProtocol(int16_t index, protocol_identifier *protocol);
NMErr ProtocolInit(NMType type);
NMErr ProtocolShutdown(NMType type);

// Configurations.
NMErr ProtocolCreateConfig(NMType type, NMType game_id, const char *game_name, const void *enum_data,
    NMUInt32 enum_data_len, const char *configuration_string, PConfigRef *config);
NMErr ProtocolDisposeConfig(PConfigRef config);
NMErr ProtocolGetConfigString(PConfigRef config, char *string, int16_t max_length);
NMErr ProtocolGetConfigStringLen(PConfigRef config, int16_t *length);
NMErr ProtocolConfigPassThrough(PConfigRef config, NMType selector, void *parameters);

// Endpoints. Callbacks arrive synchronously from inside these calls, on the main thread.
NMErr ProtocolOpenEndpoint(PConfigRef config, PEndpointCallbackFunction callback, void *context, PEndpointRef *endpoint,
    NMFlags flags);
NMErr ProtocolCloseEndpoint(PEndpointRef endpoint, NMBoolean orderly);
NMErr ProtocolAcceptConnection(PEndpointRef endpoint, void *cookie, PEndpointCallbackFunction callback, void *context);
NMErr ProtocolRejectConnection(PEndpointRef endpoint, void *cookie);
NMErr ProtocolSetTimeout(PEndpointRef endpoint, NMUInt32 timeout);
NMBoolean ProtocolIsAlive(PEndpointRef endpoint);
NMErr ProtocolIdle(PEndpointRef endpoint);
NMErr ProtocolFunctionPassThrough(PEndpointRef endpoint, NMType selector, void *parameters);
void ProtocolStartAdvertising(PEndpointRef endpoint);
void ProtocolStopAdvertising(PEndpointRef endpoint);
NMErr ProtocolSendPacket(PEndpointRef endpoint, const void *data, NMUInt32 length, NMFlags flags);
NMErr ProtocolReceivePacket(PEndpointRef endpoint, void *data, NMUInt32 *size, NMFlags *flags);
// The bytes sent, or a negative error.
NMSInt32 ProtocolSend(PEndpointRef endpoint, const void *data, NMUInt32 size, NMFlags flags);
NMErr ProtocolReceive(PEndpointRef endpoint, void *data, NMUInt32 *size, NMFlags *flags);
NMErr ProtocolGetEndpointInfo(PEndpointRef endpoint, NMModuleInfo *info);

// Enumeration of games on the local network (the module does the work); each returns 0 once the module was called.
NMErr ProtocolBindEnumerationToConfig(PConfigRef config, NMHostID id);
NMErr ProtocolStartEnumeration(PConfigRef config, NMEnumerationCallbackPtr callback, void *context, NMBoolean active);
NMErr ProtocolIdleEnumeration(PConfigRef config);
NMErr ProtocolEndEnumeration(PConfigRef config);

// Called by a module once it has delivered kNMCloseComplete: the record goes back to the cache or is doomed.
void clean_up_endpoint(PEndpointRef endpoint, NMBoolean return_to_cache);
bool valid_endpoint(PEndpointRef endpoint);
int32_t count_endpoints_of_type(NMType type);

// Test seams: compiled in for the tests, not used by the game.
// The spare records an accept can take, and the records waiting for the next deferred clean-up.
int32_t get_endpoint_cache_size();
int32_t get_doomed_endpoint_count();
// Empties the accept cache (freeing its records), as if every spare had been used.
void empty_endpoint_cache();
// The bind count of a loaded module; 0 when the module is not loaded.
int32_t get_module_bind_count(NMType type);

void setdown_network_game();
void vesk_net_process();
bool vesk_netsync();
bool handle_network_endgame(new_game_data *data, int16_t endgame_state, int16_t forced_endgame_type, boolean error);
bool local_player_is_network_originator();

// Who sent a command packet, as the session knows it from the connection the packet came on: a packet's own bytes
// never name its sender.
struct network_command_sender {
    int16_t player_index; // the sender's player in the game
    boolean is_host;
};
// A received command packet (the bytes behind the network message header, the command's header big-endian):
// converted, given its sender's player, queued and recorded. False when dropped: a command the incoming queue
// refuses, a forced end not from the host, a dropped player named by anyone but the host.
bool handle_command_packet(const void *packet, int32_t packet_size, const network_command_sender *sender);
void remove_player_from_player_list(uint32_t unique_identifier);
const char *get_networking_string(int16_t index);

// A modal message with one named button, until the button is hit.
void show_network_error(const char *text, const char *button_name);
// The plugins a game needs and lacks, until OK (false) or until closed from outside (true).
bool open_missing_plugins_dialog(const missing_plugin_info *missing_plugins, int16_t missing_plugins_count,
    int16_t called_from);

} // namespace vesk
