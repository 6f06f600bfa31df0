// net_module_manager.cpp: the network-module layer: the configured protocols, the configurations and endpoints
// made through them, and the network subsystem's calls that the rest of the program makes.
//
// Module callbacks arrive synchronously from inside the manager's own calls, so a record a callback may still hold
// is never freed there: a closed endpoint is marked 'bad ' and goes back to the accept cache, or onto the doomed
// list, and the doomed records are freed by the deferred clean-up at the start of the next call that runs it. The
// only record freed at once is a brand-new endpoint whose open failed, which no callback has been handed.

#include "net/net_module_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/plugins.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "net/config_strings.h"
#include "net/lan_enumeration.h"
#include "net/net_clock.h"
#include "net/tcpip_module.h"
#include "units/commands.h"

namespace vesk {

// Routes calls on configurations and endpoints to the TCP/IP module's function table and passes
// the module's callbacks back to each endpoint's owner. Opening or accepting binds an endpoint to
// its loaded module's record, lists it there and then enters the module; closing marks it and asks
// the module to close, and clean_up_endpoint later undoes the listing and the binding. The lists,
// counts, spare records and doomed records all live in uber_globals, which InitUber must fill
// before protocols can be found. At the end, network commands are checked against their sender
// before they are queued.
inline constexpr uint32_t END_UBER_TIME_LIMIT = 9999; // ms EndUber waits for a module's endpoints to close

// One entry of the configured-protocol table that GetIndexedProtocol walks and
// protocol_is_configured searches.
struct module_data {
    protocol_identifier protocol;
};

// The live record of one protocol in use. It exists from the first bind_to_protocol for its type
// until its binding count falls to zero and it is freed, so a pointer to it must not be kept
// across a call that may unbind.
struct loaded_modules_data {
    NMType type;
    // Counts configurations as well as endpoints: one configuration with two open endpoints gives
    // 3 here and 2 in endpoints_instantiated.
    int32_t connection_binded_count; // endpoints and configurations bound to the module
    int32_t endpoints_instantiated;
    PEndpointRef first_loaded_endpoint; // newest first
    loaded_modules_data *next;
};

// All the state of the manager. An endpoint record is in one place at a time: on its module's list
// while in use, in endpoint_cache as a spare, or in doomed_endpoints waiting to be freed.
struct uber_globals_data {
    module_data *modules;
    int32_t module_count;
    loaded_modules_data *loaded_modules;
    // Spares fill slots 0 to cache_size - 1 and are taken from the end, so the array is used as a
    // stack.
    int32_t cache_size;
    PEndpointRef endpoint_cache[MAXIMUM_CACHED_ENDPOINTS];
    // Grows past its first 8 as needed: a cleaned-up record waits here until no callback can hold it.
    int32_t doomed_endpoint_count;
    // Slots allocated in doomed_endpoints, kept when the clean-up sets the count back to zero, so
    // the array is reused.
    int32_t doomed_endpoint_capacity;
    PEndpointRef *doomed_endpoints;
};

// Static storage starts zeroed, which is the same empty state release_uber_records leaves behind,
// so InitUber can release first even on the first start.
static uber_globals_data uber_globals;

// The TCP/IP module's table, in slot order.
static const NMProcPtr tcpip_module_functions[NUMBER_OF_MODULE_FUNCTIONS] = {
    reinterpret_cast<NMProcPtr>(tcp_NMGetModuleInfo),
    reinterpret_cast<NMProcPtr>(tcp_NMOpen),
    reinterpret_cast<NMProcPtr>(tcp_NMClose),
    reinterpret_cast<NMProcPtr>(tcp_NMAcceptConnection),
    reinterpret_cast<NMProcPtr>(tcp_NMRejectConnection),
    reinterpret_cast<NMProcPtr>(tcp_NMIsAlive),
    reinterpret_cast<NMProcPtr>(tcp_NMSetTimeout),
    reinterpret_cast<NMProcPtr>(tcp_NMCreateConfig),
    reinterpret_cast<NMProcPtr>(tcp_NMGetConfigLen),
    reinterpret_cast<NMProcPtr>(tcp_NMGetConfig),
    reinterpret_cast<NMProcPtr>(tcp_NMDeleteConfig),
    reinterpret_cast<NMProcPtr>(tcp_NMIdle),
    reinterpret_cast<NMProcPtr>(tcp_NMFunctionPassThrough),
    reinterpret_cast<NMProcPtr>(tcp_NMInitProtocol),
    reinterpret_cast<NMProcPtr>(tcp_NMShutdownProtocol),
    reinterpret_cast<NMProcPtr>(tcp_NMSendDatagram),
    reinterpret_cast<NMProcPtr>(tcp_NMReceiveDatagram),
    reinterpret_cast<NMProcPtr>(tcp_NMSend),
    reinterpret_cast<NMProcPtr>(tcp_NMReceive),
    reinterpret_cast<NMProcPtr>(tcp_NMBindEnumerationItemToConfig),
    reinterpret_cast<NMProcPtr>(tcp_NMStartEnumeration),
    reinterpret_cast<NMProcPtr>(tcp_NMIdleEnumeration),
    reinterpret_cast<NMProcPtr>(tcp_NMEndEnumeration),
    reinterpret_cast<NMProcPtr>(tcp_NMStopAdvertising),
    reinterpret_cast<NMProcPtr>(tcp_NMStartAdvertising),
};

// Looks up one module entry by its slot number. The type is checked but does not choose between
// tables, as the TCP/IP table is the one there is; a slot outside the table gives null, which the
// Protocol calls turn into errFunctionNotBound.
NMProcPtr get_net_proc(NMType type, int32_t n_proc_id)
{
    (void)VESK_CHECK(_assertion_plain, type == kTCPIPProtocol, "type == 'Inet'", nullptr);
    if (!VESK_CHECK(_assertion_plain, n_proc_id >= 0 && n_proc_id < NUMBER_OF_MODULE_FUNCTIONS,
            "n_proc_id >= 0 && n_proc_id < NUMBER_OF_MODULE_FUNCTIONS", nullptr)) {
        return nullptr;
    }
    return tcpip_module_functions[n_proc_id];
}

// Gives a table entry its real type back. Procedure must match the signature of the function
// stored in that slot, since calling through a different function type is undefined behaviour.
template <typename Procedure> static Procedure net_proc(NMType type, int32_t n_proc_id)
{
    return reinterpret_cast<Procedure>(get_net_proc(type, n_proc_id));
}

// Walks the loaded list by type; null means nothing is bound to that protocol at the moment.
// bind_to_protocol adds a record only when this finds none, so a type has at most one.
static loaded_modules_data *find_loaded_module(NMType type)
{
    for (loaded_modules_data *module = uber_globals.loaded_modules; module; module = module->next) {
        if (module->type == type) return module;
    }
    return nullptr;
}

// Takes one binding on the protocol, creating its record on first use. Each success must be
// matched by one unbind_from_protocol, or the record outlives its last user.
static NMErr bind_to_protocol(NMType type)
{
    if (loaded_modules_data *module = find_loaded_module(type)) {
        module->connection_binded_count++;
        return 0;
    }
    // calloc leaves the endpoint list empty and its count at zero, so only the type, the first
    // binding and the link need setting.
    loaded_modules_data *module = static_cast<loaded_modules_data *>(calloc(1, sizeof(loaded_modules_data)));
    if (!module) return errNoMemory;
    module->type = type;
    module->connection_binded_count = 1;
    module->next = uber_globals.loaded_modules;
    uber_globals.loaded_modules = module;
    return 0;
}

// Unlinks the record and frees it. The caller must have emptied the endpoint list first, since
// endpoints are found only through the record.
static void free_loaded_module(loaded_modules_data *module)
{
    // Walking the address of each link, not the record before, lets the head and a middle record
    // be removed by the same assignment.
    loaded_modules_data **link = &uber_globals.loaded_modules;
    while (*link && *link != module) link = &(*link)->next;
    if (!VESK_CHECK(_assertion_plain, *link, "previous_module", nullptr)) return;
    *link = module->next;
    (void)VESK_CHECK(_assertion_plain, module->first_loaded_endpoint == nullptr,
        "loaded_module->first_loaded_endpoint==NULL", nullptr);
    free(module);
}

// Gives back one binding. With synchronous set, the record is freed as the count reaches zero, so
// the caller's pointers to it are dead on return; otherwise it stays with a zero count until
// module_management_idle_time sweeps it.
static void unbind_from_protocol(NMType type, bool synchronous)
{
    loaded_modules_data *module = find_loaded_module(type);
    if (!VESK_CHECK(_assertion_plain, module, "found", nullptr)) return;
    (void)VESK_CHECK(_assertion_plain, module->connection_binded_count >= 1,
        "loaded_module->connection_binded_count>=1", nullptr);
    module->connection_binded_count--;
    if (synchronous && module->connection_binded_count <= 0) free_loaded_module(module);
}

// Frees the module records nobody is bound to any more.
static void module_management_idle_time()
{
    loaded_modules_data *module = uber_globals.loaded_modules;
    while (module) {
        // The next link is read before the record can be freed, because it is gone afterwards.
        loaded_modules_data *next = module->next;
        if (module->connection_binded_count == 0) free_loaded_module(module);
        module = next;
    }
}

// Puts the endpoint at the head of its module's list, which is what makes valid_endpoint accept
// it. The protocol must be bound already, or there is no record to hold the list.
static void add_endpoint_to_loaded_list(PEndpointRef endpoint)
{
    loaded_modules_data *module = find_loaded_module(endpoint->type);
    if (!VESK_CHECK(_assertion_plain, module, "found", nullptr)) return;
    endpoint->next = module->first_loaded_endpoint;
    module->first_loaded_endpoint = endpoint;
    module->endpoints_instantiated++;
}

// Takes the endpoint off its module's list, after which valid_endpoint refuses it. An endpoint
// that is not listed is reported and nothing changes, so the count still matches the list.
static void remove_endpoint_from_loaded_list(PEndpointRef endpoint)
{
    loaded_modules_data *module = find_loaded_module(endpoint->type);
    if (!VESK_CHECK(_assertion_plain, module, "found", nullptr)) return;
    PEndpointRef *link = &module->first_loaded_endpoint;
    while (*link && *link != endpoint) link = &(*link)->next;
    // Falling off the end leaves *link null, and the unlinking below must not run then, as it
    // would cut nothing and still lower the count.
    if (!VESK_CHECK(_assertion_plain, *link, "previous_endpoint", nullptr)) return;
    *link = endpoint->next;
    endpoint->next = nullptr;
    (void)VESK_CHECK(_assertion_plain, module->endpoints_instantiated >= 1,
        "loaded_module->endpoints_instantiated>=1", nullptr);
    module->endpoints_instantiated--;
}

// Looks only at addresses until the endpoint is found, so a freed or foreign pointer is never read.
bool valid_endpoint(PEndpointRef endpoint)
{
    if (!endpoint) return false;
    for (loaded_modules_data *module = uber_globals.loaded_modules; module; module = module->next) {
        for (PEndpointRef at = module->first_loaded_endpoint; at; at = at->next) {
            if (at == endpoint) return true;
        }
    }
    return false;
}

// Includes endpoints that are closing, since they stay listed until clean_up_endpoint; a protocol
// that is not loaded counts as 0.
int32_t count_endpoints_of_type(NMType type)
{
    loaded_modules_data *module = find_loaded_module(type);
    return module ? module->endpoints_instantiated : 0;
}

// Puts a record on the list that the next deferred clean-up frees, so that a callback now running
// can still read it.
static void doom_endpoint(PEndpointRef endpoint)
{
    if (uber_globals.doomed_endpoint_count == uber_globals.doomed_endpoint_capacity) {
        // The first growth gives MAXIMUM_DOOMED_ENDPOINTS slots, because twice zero is zero; later
        // ones double it, so 8 becomes 16 and then 32.
        int32_t capacity = std::max(MAXIMUM_DOOMED_ENDPOINTS, 2 * uber_globals.doomed_endpoint_capacity);
        // The result goes into a separate pointer because a failed realloc returns null and leaves
        // the old array allocated; the records already on it would be lost if the pointer were
        // overwritten.
        void *grown = realloc(uber_globals.doomed_endpoints, size_t(capacity) * sizeof(PEndpointRef));
        // Without room the record is kept for good: a callback may still hold it.
        if (!vassert_true(grown, "no room to doom endpoint 0x%lx", (unsigned long)(uintptr_t)endpoint)) return;
        uber_globals.doomed_endpoints = static_cast<PEndpointRef *>(grown);
        uber_globals.doomed_endpoint_capacity = capacity;
    }
    uber_globals.doomed_endpoints[uber_globals.doomed_endpoint_count++] = endpoint;
}

// Ends an endpoint's life in the manager. With return_to_cache false the record is freed at once,
// which suits only a record no callback can hold; with it true the record becomes a spare, or is
// doomed when the cache is full.
void clean_up_endpoint(PEndpointRef endpoint, NMBoolean return_to_cache)
{
    // Unlisting comes before unbinding: the unbinding may free the module record, which has to
    // have an empty endpoint list by then.
    remove_endpoint_from_loaded_list(endpoint);
    // The record may stay readable for a while after this, so the cookie and state mark it as dead
    // for anyone still holding the pointer.
    endpoint->cookie = BAD_COOKIE;
    endpoint->state = _state_closed;
    // This reads the type out of the record, so it has to happen before the record is freed or
    // handed on.
    unbind_from_protocol(endpoint->type, true);
    if (!return_to_cache) {
        free(endpoint);
    } else if (uber_globals.cache_size < MAXIMUM_CACHED_ENDPOINTS) {
        uber_globals.endpoint_cache[uber_globals.cache_size++] = endpoint;
    } else {
        doom_endpoint(endpoint);
    }
}

// The deferred clean-up: the cache is refilled to 8 spare records and the doomed records are freed.
static void uber_idle_synchronous()
{
    // With 5 spares left, three are allocated here. This is what lets ProtocolAcceptConnection
    // take a record without allocating one itself.
    while (uber_globals.cache_size < MAXIMUM_CACHED_ENDPOINTS) {
        PEndpointRef endpoint = static_cast<PEndpointRef>(calloc(1, sizeof(Endpoint)));
        // Out of memory just leaves the cache short; the next clean-up tries again.
        if (!endpoint) break;
        uber_globals.endpoint_cache[uber_globals.cache_size++] = endpoint;
    }
    for (int32_t index = 0; index < uber_globals.doomed_endpoint_count; index++) {
        (void)VESK_CHECK(_assertion_plain, uber_globals.doomed_endpoints[index],
            "uber_globals.doomed_endpoints[index]", nullptr);
        free(uber_globals.doomed_endpoints[index]);
        uber_globals.doomed_endpoints[index] = nullptr;
    }
    // Only the count is reset: the array and its capacity stay for the next doomed records.
    uber_globals.doomed_endpoint_count = 0;
}

// Builds the table of one protocol, TCP/IP. If the allocation fails module_count stays 0, so
// GetIndexedProtocol reports no modules and ProtocolCreateConfig answers errModuleNotFound.
static void get_configured_protocols()
{
    uber_globals.modules = static_cast<module_data *>(calloc(1, sizeof(module_data)));
    if (!uber_globals.modules) return;
    protocol_identifier *protocol = &uber_globals.modules[0].protocol;
    protocol->version = 1;
    protocol->type = kTCPIPProtocol;
    strlcpy(protocol->name, "TCP/IP (Internet)", sizeof(protocol->name));
    uber_globals.module_count = 1;
}

// Frees the spare and doomed records, the doomed array and the protocol table, then resets the
// whole of uber_globals. The reset also drops the loaded-module list without freeing it, which is
// why EndUber closes the endpoints and sweeps the modules first.
static void release_uber_records()
{
    for (int32_t index = 0; index < uber_globals.cache_size; index++) free(uber_globals.endpoint_cache[index]);
    uber_globals.cache_size = 0;
    for (int32_t index = 0; index < uber_globals.doomed_endpoint_count; index++) {
        free(uber_globals.doomed_endpoints[index]);
    }
    free(uber_globals.doomed_endpoints);
    free(uber_globals.modules);
    uber_globals = uber_globals_data{};
}

// Starts the manager with a full cache, so a connection can be accepted before any other call has
// run the clean-up. The result is true even when an allocation failed.
NMBoolean InitUber()
{
    // A second start lets go of the first one's spare records rather than losing them.
    release_uber_records();
    uber_idle_synchronous();
    get_configured_protocols();
    return true;
}

// True until a close has been asked for or finished; EndUber uses it to pick endpoints that still
// need closing.
static bool endpoint_is_open(PEndpointRef endpoint)
{
    return endpoint->state != _state_closing && endpoint->state != _state_closed;
}

// Closes the endpoints of every loaded module, waiting up to END_UBER_TIME_LIMIT for each module,
// and then releases the manager's own records.
void EndUber()
{
    // Closing a module's last endpoint may unbind and free the module itself, so it is looked up again each time.
    for (loaded_modules_data *module = uber_globals.loaded_modules; module;) {
        // The type is copied out because the record it came from may be freed by the close, and
        // the type is what finds it again.
        NMType type = module->type;
        uint32_t start = net_tick_count();
        // Endpoints stay on this list while they are closing, so the loop ends when the last one
        // has been cleaned up, not when the last close was asked for.
        while ((module = find_loaded_module(type)) && module->first_loaded_endpoint) {
            // The unsigned difference stays right when the clock wraps: a start of 4294967290 and
            // a reading of 10 give 16 ms.
            if (net_tick_count() - start > END_UBER_TIME_LIMIT) {
                log_message(__FILE__, __LINE__, "WARNING: release_uber was unable to close all netmodules!!");
                break;
            }
            PEndpointRef endpoint = module->first_loaded_endpoint;
            while (endpoint && !endpoint_is_open(endpoint)) endpoint = endpoint->next;
            // Null here means all the endpoints left are already closing, so the loop only waits
            // for them. The close is not orderly, as the program is shutting the network down.
            if (endpoint) ProtocolCloseEndpoint(endpoint, false);
        }
        // A module that is still loaded, say because a configuration is bound to it, is stepped
        // over. One that was freed took its next link with it, so the walk starts again from the
        // head of what is left.
        module = module ? module->next : uber_globals.loaded_modules;
    }
    // Sweeps the records whose count is zero but which no synchronous unbinding has freed.
    module_management_idle_time();
    release_uber_records();
}

// Copies out one configured protocol. The caller sets protocol->version to 1 before the call and
// counts index up from 0 until errNoMoreNetModules; with the one protocol here, index 0 succeeds
// and index 1 ends the walk.
NMErr GetIndexedProtocol(int16_t index, protocol_identifier *protocol)
{
    uber_idle_synchronous();
    if (protocol->version != 1) return errBadVersion;
    if (index < 0) return errParamErr;
    if (index >= uber_globals.module_count) return errNoMoreNetModules;
    *protocol = uber_globals.modules[index].protocol;
    return 0;
}

// Runs the module's start-up entry directly, without binding the protocol. The answer is 0
// whatever the entry did.
NMErr ProtocolInit(NMType type)
{
    if (NMInitProtocolPtr init = net_proc<NMInitProtocolPtr>(type, kNMInitProtocol)) init();
    return 0;
}

// The counterpart of ProtocolInit; it neither closes endpoints nor drops bindings.
NMErr ProtocolShutdown(NMType type)
{
    if (NMShutdownProtocolPtr shutdown = net_proc<NMShutdownProtocolPtr>(type, kNMShutdownProtocol)) shutdown();
    return 0;
}

// Asks whether the protocol is in the table built at start-up, which is separate from whether it
// is loaded.
static bool protocol_is_configured(NMType type)
{
    for (int32_t index = 0; index < uber_globals.module_count; index++) {
        if (uber_globals.modules[index].protocol.type == type) return true;
    }
    return false;
}

// Makes a configuration, binds it to its protocol and has the module build its own data from the
// string, the game and the enumeration data. *config is written only on success, and the result is
// released with ProtocolDisposeConfig.
NMErr ProtocolCreateConfig(NMType type, NMType game_id, const char *game_name, const void *enum_data,
    NMUInt32 enum_data_len, const char *configuration_string, PConfigRef *config)
{
    uber_idle_synchronous();
    PConfigRef new_config = static_cast<PConfigRef>(calloc(1, sizeof(ProtocolConfig)));
    if (!new_config) return errNoMemory;
    if (!protocol_is_configured(type)) {
        free(new_config);
        return errModuleNotFound;
    }
    // The binding keeps the module record loaded for as long as the configuration lives, even with
    // no endpoint open.
    if (NMErr error = bind_to_protocol(type)) {
        free(new_config);
        return error;
    }
    new_config->type = type;
    // The entries are looked up once and kept in the record, so later calls on the configuration
    // need only test the one they use for null.
    new_config->NMInitProtocol = net_proc<NMInitProtocolPtr>(type, kNMInitProtocol);
    new_config->NMShutdownProtocol = net_proc<NMShutdownProtocolPtr>(type, kNMShutdownProtocol);
    new_config->NMCreateConfig = net_proc<NMCreateConfigPtr>(type, kNMCreateConfig);
    new_config->NMGetConfigLen = net_proc<NMGetConfigLenPtr>(type, kNMGetConfigLen);
    new_config->NMGetConfig = net_proc<NMGetConfigPtr>(type, kNMGetConfig);
    new_config->NMDeleteConfig = net_proc<NMDeleteConfigPtr>(type, kNMDeleteConfig);
    new_config->NMFunctionPassThrough = net_proc<NMFunctionPassThroughPtr>(type, kNMFunctionPassThrough);
    new_config->NMBindEnumerationItemToConfig = net_proc<NMBindEnumerationItemToConfigPtr>(type,
        kNMBindEnumerationItemToConfig);
    new_config->NMStartEnumeration = net_proc<NMStartEnumerationPtr>(type, kNMStartEnumeration);
    new_config->NMIdleEnumeration = net_proc<NMIdleEnumerationPtr>(type, kNMIdleEnumeration);
    new_config->NMEndEnumeration = net_proc<NMEndEnumerationPtr>(type, kNMEndEnumeration);

    NMErr error = new_config->NMCreateConfig ? new_config->NMCreateConfig(configuration_string, game_id, game_name,
                      enum_data, enum_data_len, &new_config->configuration_data)
                                             : errFunctionNotBound;
    if (error) {
        uber_idle_synchronous();
        // A module may fail after it has stored some data, and that data is its own to delete, so
        // it is handed back before the binding and the record go.
        if (new_config->configuration_data && new_config->NMDeleteConfig) {
            new_config->NMDeleteConfig(new_config->configuration_data);
        }
        unbind_from_protocol(type, true);
        free(new_config);
        return error;
    }
    *config = new_config;
    return 0;
}

// Deletes the module's data, then the binding and the record. Null is accepted and answers 0; an
// error from the module is returned, but the configuration is gone all the same and must not be
// used again.
NMErr ProtocolDisposeConfig(PConfigRef config)
{
    uber_idle_synchronous();
    if (!config) return 0;
    NMErr error = config->NMDeleteConfig ? config->NMDeleteConfig(config->configuration_data) : errFunctionNotBound;
    unbind_from_protocol(config->type, true);
    free(config);
    return error;
}

NMErr ProtocolGetConfigString(PConfigRef config, char *string, int16_t max_length)
{
    if (!config) return errBadConfig;
    if (!config->NMGetConfig) return errFunctionNotBound;
    // The module takes the length by pointer, so it gets a local copy; anything it writes there
    // does not reach the caller, who can ask ProtocolGetConfigStringLen.
    int16_t length = max_length;
    return config->NMGetConfig(config->configuration_data, string, &length);
}

NMErr ProtocolGetConfigStringLen(PConfigRef config, int16_t *length)
{
    if (!config) return errBadConfig;
    if (!config->NMGetConfigLen) return errFunctionNotBound;
    *length = int16_t(config->NMGetConfigLen(config->configuration_data));
    return 0;
}

// The module's pass-through needs an endpoint, and a configuration has none to give it.
NMErr ProtocolConfigPassThrough(PConfigRef config, NMType /*selector*/, void * /*parameters*/)
{
    if (!config) return errParamErr;
    if (!config->NMFunctionPassThrough) return errFunctionNotBound;
    return errParamErr;
}

// Looks up the endpoint's module entries once, when it is opened. Endpoints made by accepting get
// the same entries by copying the listener's record.
static void fill_endpoint_entries(PEndpointRef endpoint, NMType type)
{
    endpoint->NMGetModuleInfo = net_proc<NMGetModuleInfoPtr>(type, kNMGetModuleInfo);
    endpoint->NMGetConfigLen = net_proc<NMGetConfigLenPtr>(type, kNMGetConfigLen);
    endpoint->NMGetConfig = net_proc<NMGetConfigPtr>(type, kNMGetConfig);
    endpoint->NMOpen = net_proc<NMOpenPtr>(type, kNMOpen);
    endpoint->NMClose = net_proc<NMClosePtr>(type, kNMClose);
    endpoint->NMAcceptConnection = net_proc<NMAcceptConnectionPtr>(type, kNMAcceptConnection);
    endpoint->NMRejectConnection = net_proc<NMRejectConnectionPtr>(type, kNMRejectConnection);
    endpoint->NMSendDatagram = net_proc<NMSendDatagramPtr>(type, kNMSendDatagram);
    endpoint->NMReceiveDatagram = net_proc<NMReceiveDatagramPtr>(type, kNMReceiveDatagram);
    endpoint->NMSend = net_proc<NMSendPtr>(type, kNMSend);
    endpoint->NMReceive = net_proc<NMReceivePtr>(type, kNMReceive);
    endpoint->NMSetTimeout = net_proc<NMSetTimeoutPtr>(type, kNMSetTimeout);
    endpoint->NMIsAlive = net_proc<NMIsAlivePtr>(type, kNMIsAlive);
    endpoint->NMFunctionPassThrough = net_proc<NMFunctionPassThroughPtr>(type, kNMFunctionPassThrough);
    endpoint->NMIdle = net_proc<NMIdlePtr>(type, kNMIdle);
    endpoint->NMStopAdvertising = net_proc<NMStopAdvertisingPtr>(type, kNMStopAdvertising);
    endpoint->NMStartAdvertising = net_proc<NMStartAdvertisingPtr>(type, kNMStartAdvertising);
}

// Every module callback comes through here, with the manager's endpoint as its context.
static void net_module_callback_function(NMEndpointRef module_endpoint, void *context, NMCallbackCode code, NMErr error,
    void *cookie)
{
    PEndpointRef endpoint = static_cast<PEndpointRef>(context);
    (void)VESK_CHECK(_assertion_plain, valid_endpoint(endpoint), "valid_endpoint(ep)", nullptr);
    // The module may call back before NMOpen or NMAcceptConnection has returned, so its reference
    // is stored first and the owner can use the endpoint from inside the callback. For an accepted
    // endpoint, whose module field starts as null, the reference is set here.
    endpoint->module = module_endpoint;
    switch (code) {
    case kNMAcceptComplete: {
        // The listener's owner hears of the new endpoint before the new endpoint's own owner hears anything.
        PEndpointRef parent = endpoint->parent;
        // The listener's owner gets the new endpoint in the cookie argument of kNMHandoffComplete,
        // with the listener itself as the endpoint.
        if (VESK_CHECK(_assertion_plain, parent, "ep->parent", nullptr) && parent->callback.user_callback) {
            parent->callback.user_callback(parent, parent->callback.user_context, kNMHandoffComplete, error, endpoint);
        }
        (void)VESK_CHECK(_assertion_plain, cookie, "inCookie", nullptr);
        // The new endpoint's owner, called below, gets the listener as its cookie in place of the
        // module's own value.
        cookie = parent;
        break;
    }
    // A hand-off reported by the module itself is not passed on: the listener's owner is told of
    // it from the accept case above.
    case kNMHandoffComplete: return;
    default: break;
    }
    if (endpoint->callback.user_callback) {
        endpoint->callback.user_callback(endpoint, endpoint->callback.user_context, code, error, cookie);
    }
    // The endpoint is read again after its owner's callback has returned, so its memory must
    // outlast that callback. ProtocolCloseEndpoint sets _state_closing before it enters the
    // module, and that is the state expected here.
    if (code == kNMCloseComplete && endpoint->state != _state_closing) {
        vpause("endpoint state was %d should have been _state_closing (%d) for kNMCloseComplete", (int)endpoint->state,
            (int)_state_closing);
    }
}

// Opens an endpoint from a configuration. The record is bound, filled and listed before the module
// is entered, because the module may call back from inside NMOpen and the callback checks that the
// endpoint is listed. *endpoint is written only after a successful open.
NMErr ProtocolOpenEndpoint(PConfigRef config, PEndpointCallbackFunction callback, void *context, PEndpointRef *endpoint,
    NMFlags flags)
{
    uber_idle_synchronous();
    if (!config) return errParamErr;
    PEndpointRef new_endpoint = static_cast<PEndpointRef>(calloc(1, sizeof(Endpoint)));
    if (!new_endpoint) return errNoMem;
    if (NMErr error = bind_to_protocol(config->type)) {
        free(new_endpoint);
        return error;
    }
    new_endpoint->cookie = PENDPOINT_COOKIE;
    new_endpoint->type = config->type;
    new_endpoint->state = _state_unknown;
    fill_endpoint_entries(new_endpoint, config->type);
    add_endpoint_to_loaded_list(new_endpoint);
    if (!new_endpoint->NMOpen) {
        // The record is already bound and listed by now, so clean_up_endpoint has to undo both; a
        // plain free would leave a dead pointer on the module's list.
        clean_up_endpoint(new_endpoint, false);
        return errFunctionNotBound;
    }

    // Stored before NMOpen so that a callback made during the open already reaches the owner.
    new_endpoint->callback = {callback, context};
    NMErr error = new_endpoint->NMOpen(config->configuration_data, net_module_callback_function, new_endpoint,
        &new_endpoint->module, NMBoolean(flags & kOpenActive));
    if (error) {
        clean_up_endpoint(new_endpoint, false);
        return error;
    }
    (void)VESK_CHECK(_assertion_plain, new_endpoint->module, "ep->module", nullptr);
    *endpoint = new_endpoint;
    return 0;
}

// The checks of every call that reaches the module with an endpoint.
static void check_module_endpoint(PEndpointRef endpoint, bool check_cookie)
{
    // ProtocolReceive is the one call that passes false, so receiving does not test the cookie.
    if (check_cookie) {
        (void)VESK_CHECK(_assertion_plain, endpoint->cookie == PENDPOINT_COOKIE, "endpoint->cookie==PENDPOINT_COOKIE",
            nullptr);
    }
    (void)VESK_CHECK(_assertion_plain, endpoint->module, "endpoint->module", nullptr);
}

// Reports an endpoint that is not listed but does not stop the call; ProtocolCloseEndpoint,
// ProtocolIdle and ProtocolSend test valid_endpoint themselves and return errParamErr instead.
static void assert_valid_endpoint(PEndpointRef endpoint)
{
    (void)VESK_CHECK(_assertion_plain, valid_endpoint(endpoint), "valid_endpoint(endpoint)", nullptr);
}

// Asks the module to close the endpoint. The record stays listed and bound until
// clean_up_endpoint, and a second close in the meantime answers errParamErr.
NMErr ProtocolCloseEndpoint(PEndpointRef endpoint, NMBoolean orderly)
{
    if (!valid_endpoint(endpoint) || endpoint->state == _state_closing) return errParamErr;
    if (!endpoint->NMClose) return errFunctionNotBound;
    check_module_endpoint(endpoint, true);
    // Set before NMClose because the module may report kNMCloseComplete from inside that call, and
    // the callback expects to find this state.
    endpoint->state = _state_closing;
    return endpoint->NMClose(endpoint->module, NMBoolean(orderly != 0));
}

// Accepts a connection offered to a listening endpoint, on a new endpoint with its own callback
// and context. The deferred clean-up is not run here, so the record must come from the cache.
NMErr ProtocolAcceptConnection(PEndpointRef endpoint, void *cookie, PEndpointCallbackFunction callback, void *context)
{
    if (!endpoint) return errParamErr;
    vassert(valid_endpoint(endpoint), "ProtocolAcceptConnection: ep 0x%lx is not valid",
        (unsigned long)(uintptr_t)endpoint);
    if (!endpoint->NMAcceptConnection) return errFunctionNotBound;
    check_module_endpoint(endpoint, true);

    // An empty cache refuses the connection with errNoMem until a call that runs the clean-up,
    // such as ProtocolIdle, has refilled it.
    if (uber_globals.cache_size == 0 || !uber_globals.endpoint_cache[uber_globals.cache_size - 1]) return errNoMem;
    // Takes the last spare: with 8 in the cache, slot 7 is used and 7 are left.
    PEndpointRef new_endpoint = uber_globals.endpoint_cache[--uber_globals.cache_size];
    uber_globals.endpoint_cache[uber_globals.cache_size] = nullptr;
    if (NMErr error = bind_to_protocol(endpoint->type)) {
        (void)VESK_CHECK(_assertion_plain, uber_globals.cache_size + 1 <= MAXIMUM_CACHED_ENDPOINTS,
            "uber_globals.cache_size+1<=MAXIMUM_CACHED_ENDPOINTS", nullptr);
        // Nothing has been written to the spare yet, so it goes straight back to the slot it came
        // from.
        uber_globals.endpoint_cache[uber_globals.cache_size++] = new_endpoint;
        return error;
    }
    *new_endpoint = *endpoint;
    // The copy above brings over the listener's type and module entries, but also its identity.
    // The state, module reference, list link, parent and callback are replaced, or the new
    // endpoint would act on the listener's connection and call the listener's owner.
    new_endpoint->cookie = PENDPOINT_COOKIE;
    new_endpoint->state = _state_unknown;
    new_endpoint->module = nullptr;
    new_endpoint->next = nullptr;
    add_endpoint_to_loaded_list(new_endpoint);
    // Callbacks find the listener through this field when the accept completes, so it is set
    // before the module is entered.
    new_endpoint->parent = endpoint;
    new_endpoint->callback = {callback, context};

    NMErr error = endpoint->NMAcceptConnection(endpoint->module, cookie, net_module_callback_function, new_endpoint);
    if (error) {
        // Unlike a failed open, the record goes back to the cache or the doomed list instead of
        // being freed, since a callback may still hold it.
        clean_up_endpoint(new_endpoint, true);
        return error;
    }
    return 0;
}

// Turns down a connection offered to a listening endpoint, named by the cookie. No endpoint record
// is made, so there is nothing to clean up.
NMErr ProtocolRejectConnection(PEndpointRef endpoint, void *cookie)
{
    if (!endpoint) return errParamErr;
    vassert(valid_endpoint(endpoint), "ProtocolRejectConnection: ep 0x%lx is not valid",
        (unsigned long)(uintptr_t)endpoint);
    if (!endpoint->NMRejectConnection) return errFunctionNotBound;
    check_module_endpoint(endpoint, true);
    return endpoint->NMRejectConnection(endpoint->module, cookie);
}

NMErr ProtocolSetTimeout(PEndpointRef endpoint, NMUInt32 timeout)
{
    uber_idle_synchronous();
    if (!endpoint) return errParamErr;
    assert_valid_endpoint(endpoint);
    if (!endpoint->NMSetTimeout) return errFunctionNotBound;
    check_module_endpoint(endpoint, true);
    return endpoint->NMSetTimeout(endpoint->module, timeout);
}

// Answers false for a null endpoint or a missing entry, so a false does not always come from the
// module.
NMBoolean ProtocolIsAlive(PEndpointRef endpoint)
{
    if (!endpoint) return false;
    assert_valid_endpoint(endpoint);
    if (!endpoint->NMIsAlive) return false;
    check_module_endpoint(endpoint, true);
    return endpoint->NMIsAlive(endpoint->module);
}

// Gives the module time to work on one endpoint. It also runs the deferred clean-up, so calling it
// regularly keeps spares ready for accepting and frees the doomed records.
NMErr ProtocolIdle(PEndpointRef endpoint)
{
    uber_idle_synchronous();
    // This test follows the clean-up, which may just have freed the record; valid_endpoint
    // compares addresses without reading through the pointer. A closing endpoint gets no more idle
    // time from here.
    if (!valid_endpoint(endpoint) || endpoint->state == _state_closing) return errParamErr;
    if (!endpoint->NMIdle) return errFunctionNotBound;
    check_module_endpoint(endpoint, true);
    return endpoint->NMIdle(endpoint->module);
}

NMErr ProtocolFunctionPassThrough(PEndpointRef endpoint, NMType selector, void *parameters)
{
    if (!endpoint) return errParamErr;
    assert_valid_endpoint(endpoint);
    if (!endpoint->NMFunctionPassThrough) return errFunctionNotBound;
    check_module_endpoint(endpoint, true);
    return endpoint->NMFunctionPassThrough(endpoint->module, selector, parameters);
}

// Null is ignored. Any other endpoint must be open with its entries filled in, as the call goes
// straight to the module; the same holds for ProtocolStopAdvertising.
void ProtocolStartAdvertising(PEndpointRef endpoint)
{
    if (endpoint) endpoint->NMStartAdvertising(endpoint->module);
}

void ProtocolStopAdvertising(PEndpointRef endpoint)
{
    if (endpoint) endpoint->NMStopAdvertising(endpoint->module);
}

// Sends through the module's datagram entry, whereas ProtocolSend uses its NMSend entry; the flags
// pass through unchanged.
NMErr ProtocolSendPacket(PEndpointRef endpoint, const void *data, NMUInt32 length, NMFlags flags)
{
    if (!endpoint) return errParamErr;
    assert_valid_endpoint(endpoint);
    if (!endpoint->NMSendDatagram) return errFunctionNotBound;
    check_module_endpoint(endpoint, true);
    return endpoint->NMSendDatagram(endpoint->module, data, length, flags);
}

// The counterpart of ProtocolSendPacket. Size and flags are pointers handed on to the module, so
// it can both read and write them.
NMErr ProtocolReceivePacket(PEndpointRef endpoint, void *data, NMUInt32 *size, NMFlags *flags)
{
    if (!endpoint) return errParamErr;
    assert_valid_endpoint(endpoint);
    if (!endpoint->NMReceiveDatagram) return errFunctionNotBound;
    check_module_endpoint(endpoint, true);
    return endpoint->NMReceiveDatagram(endpoint->module, data, size, flags);
}

// Checked like its neighbours: a stale endpoint would otherwise send on a module record already freed.
NMSInt32 ProtocolSend(PEndpointRef endpoint, const void *data, NMUInt32 size, NMFlags flags)
{
    if (!valid_endpoint(endpoint)) return errParamErr;
    if (!endpoint->NMSend) return errFunctionNotBound;
    check_module_endpoint(endpoint, true);
    return endpoint->NMSend(endpoint->module, data, size, flags);
}

NMErr ProtocolReceive(PEndpointRef endpoint, void *data, NMUInt32 *size, NMFlags *flags)
{
    if (!endpoint) return errParamErr;
    assert_valid_endpoint(endpoint);
    if (!endpoint->NMReceive) return errFunctionNotBound;
    check_module_endpoint(endpoint, false);
    return endpoint->NMReceive(endpoint->module, data, size, flags);
}

// The endpoint serves only to find the entry: the module is asked about itself and is not given
// the endpoint.
NMErr ProtocolGetEndpointInfo(PEndpointRef endpoint, NMModuleInfo *info)
{
    if (!endpoint) return errParamErr;
    assert_valid_endpoint(endpoint);
    if (!endpoint->NMGetModuleInfo) return errFunctionNotBound;
    check_module_endpoint(endpoint, true);
    return endpoint->NMGetModuleInfo(info);
}

// Hands the module a host id found by enumeration, to be put into this configuration. As in the
// enumeration calls below, 0 says that the entry was called, not how it fared.
NMErr ProtocolBindEnumerationToConfig(PConfigRef config, NMHostID id)
{
    uber_idle_synchronous();
    if (!config) return errParamErr;
    if (!config->NMBindEnumerationItemToConfig) return errFunctionNotBound;
    config->NMBindEnumerationItemToConfig(config->configuration_data, id);
    return 0;
}

// Starts a search for hosts through the configuration, which must stay alive until
// ProtocolEndEnumeration because its data goes to the module in all three enumeration calls.
NMErr ProtocolStartEnumeration(PConfigRef config, NMEnumerationCallbackPtr callback, void *context, NMBoolean active)
{
    uber_idle_synchronous();
    if (!config) return errParamErr;
    if (!config->NMStartEnumeration) return errFunctionNotBound;
    // Comparing with zero turns any nonzero value into exactly 1 for the module.
    config->NMStartEnumeration(config->configuration_data, callback, context, NMBoolean(active != 0));
    return 0;
}

NMErr ProtocolIdleEnumeration(PConfigRef config)
{
    uber_idle_synchronous();
    if (!config) return errParamErr;
    if (!config->NMIdleEnumeration) return errFunctionNotBound;
    config->NMIdleEnumeration(config->configuration_data);
    return 0;
}

NMErr ProtocolEndEnumeration(PConfigRef config)
{
    uber_idle_synchronous();
    if (!config) return errParamErr;
    if (!config->NMEndEnumeration) return errFunctionNotBound;
    config->NMEndEnumeration(config->configuration_data);
    return 0;
}

// Spares ready for ProtocolAcceptConnection; at 0 the next accept answers errNoMem.
int32_t get_endpoint_cache_size()
{
    return uber_globals.cache_size;
}

// Records waiting to be freed; the next deferred clean-up brings this back to 0.
int32_t get_doomed_endpoint_count()
{
    return uber_globals.doomed_endpoint_count;
}

// Frees the spares and leaves the listed and doomed endpoints alone. Accepting fails from here
// until the next deferred clean-up refills the cache.
void empty_endpoint_cache()
{
    for (int32_t index = 0; index < uber_globals.cache_size; index++) {
        free(uber_globals.endpoint_cache[index]);
        uber_globals.endpoint_cache[index] = nullptr;
    }
    uber_globals.cache_size = 0;
}

// Counts configurations and endpoints together; 0 also stands for a protocol that is not loaded.
int32_t get_module_bind_count(NMType type)
{
    loaded_modules_data *module = find_loaded_module(type);
    return module ? module->connection_binded_count : 0;
}

} // namespace vesk

namespace vesk {

// Least version: a network game's commands arrive stamped by the host through the game networking's own handler;
// this door stays for the films of generated games, which give another player's order as its machine would send
// it, so it holds the checks a peer must pass.
bool handle_command_packet(const void *packet, int32_t packet_size, const network_command_sender *sender)
{
    // The size is compared as a signed number, so a negative one is refused here and cannot reach
    // the copy as a huge size_t.
    if (!packet || !sender || packet_size < int32_t(sizeof(command_header))) return false;
    // The command is worked on in an aligned local copy: the packet may start at any address, and
    // the byte swap and the new player index must not alter the caller's data.
    alignas(command_header) byte bytes[MAXIMUM_COMMAND_SIZE];
    // A longer packet is cut to the buffer's size, and the cut length is what the queue is told.
    int32_t received = std::min(packet_size, MAXIMUM_COMMAND_SIZE);
    memcpy(bytes, packet, size_t(received));
    command_header *command = reinterpret_cast<command_header *>(bytes);
    // The header must be in the machine's byte order before the verb and the time are read below.
    byte_swap_command_header_big(command);

    if (command->verb == _command_forced_endgame && !sender->is_host) {
        log_message(__FILE__, __LINE__, "forced end from player #%d, not the host, dropped", (int)sender->player_index);
        return false;
    }
    // Only the host says who left; it names the player in the command. Everyone else speaks for itself.
    if (command->verb == _command_drop_player) {
        if (!sender->is_host) {
            log_message(__FILE__, __LINE__, "dropped player from player #%d, not the host, dropped",
                (int)sender->player_index);
            return false;
        }
    } else {
        // The sender's index replaces whatever the packet claimed: a command from player 2 that
        // names player 5 is queued as player 2's.
        command->player_index = int8_t(sender->player_index);
    }
    // A command the queue refuses ends here, so it neither moves the target time nor gets
    // recorded.
    if (!queue_incoming_command(command, received)) return false;
    // The target time only moves forward: with it at 120, a command for 110 leaves it alone and
    // one for 130 raises it to 130.
    if (command->time > game_.target_time) game_.target_time = command->time;
    record_incoming_command(command);
    return true;
}

} // namespace vesk
