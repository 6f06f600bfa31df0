// monolithic_file_fuzz.cpp: a monolithic file from anywhere: its header, entry points and tag headers as the
// known-file scan reads them, then its tags registered in the open tag system and read back.

#include <vector>

#include "content/content_writer.h"
#include "foundation/errors.h"
#include "foundation/monolithic_files.h"
#include "foundation/tag_file_caches.h"
#include "foundation/tag_files.h"
#include "foundation/tag_files_internal.h"
#include "fuzz_support.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system()) return 0;
    fuzz::write_input_file("plugins/fuzz plugin", data, size);

    file_reference file = content_file_reference("plugins", "fuzz plugin");
    tag_file_header header;
    if (open_monolithic_file(&file, &header)) {
        std::vector<byte> record(sizeof(cached_monolithic_file)
            + sizeof(full_entry_point) * size_t(header.entry_point_count > 0 ? header.entry_point_count : 0));
        auto *mono = reinterpret_cast<cached_monolithic_file *>(record.data());
        mono->header = header;
        initialize_cached_monolithic_file(&file, &header, mono);
        file_close(&file);
    }
    if (open_monolithic_file(&file, &header)) {
        // The file is the tag system's from here, open or closed.
        if (add_tags_from_uncached_monolithic_file(&file, &header)) fuzz::read_every_tag();
    }
    tag_files_close();
    fuzz::reset_errors();
    return 0;
}
