// unit_writer.h: monster ('mons'), artifact ('arti') and unit ('unit') definition tags, field by field as stored.
#pragma once

#include "content/content_writer.h"
#include "units/artifact_definitions.h"
#include "units/monster_definitions.h"
#include "units/unit_definitions.h"

namespace vesk {

// The attacks are stored in disk order as well: the kind's table leaves them as bytes and its post-process swaps
// them with the attack table.
content_tag make_monster_tag(tag subgroup_tag, const char *name, const monster_definition &definition);
content_tag make_artifact_tag(tag subgroup_tag, const char *name, const artifact_definition &definition);
content_tag make_unit_tag(tag subgroup_tag, const char *name, const unit_definition &definition);

// The default records with the references a test or the demo fills in.
monster_definition make_monster_definition(tag collection_tag, tag object_tag);
unit_definition make_unit_definition(tag monster_tag, tag collection_reference_tag);

} // namespace vesk
