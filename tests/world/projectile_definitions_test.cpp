// projectile_definitions_test.cpp: projectile and projectile group definitions resolve what they name in the order
// that decides which failures are reported, and refuse a group with more parts than its record holds.

#include <gtest/gtest.h>

#include "foundation/definitions.h"
#include "foundation/tag_groups.h"
#include "support/log_capture.h"
#include "support/projectile_fixture.h"

namespace vesk {
namespace {

// The refusal rows use tags such as "gone" that no tag in the load answers to, while OTHER is
// there to be found.
constexpr tag SUBJECT = make_tag("subj");
constexpr tag OTHER = make_tag("othr");
constexpr tag GROUP = make_tag("grp0");

// Most tests here load through load_subject, which adds a plain OTHER to the subject, so a
// reference to OTHER resolves. The group test calls start itself, since it needs the group's index
// rather than a projectile record.
class projectile_definitions_test : public test::projectile_fixture {
protected:
    // Loads the subject among the other tags; its record, or null.
    const projectile_definition *load_subject(const projectile_definition &subject, std::vector<content_tag> extra = {})
    {
        extra.push_back(make_projectile_tag(SUBJECT, "subject", subject));
        extra.push_back(make_projectile_tag(OTHER, "other", plain()));
        // Null has two sources, a start that failed and a subject that was refused, so a row
        // expecting null does not tell them apart.
        if (!start(GAMEPLAY_VERSION_180, extra)) return nullptr;
        return get_projectile_definition(type_of(SUBJECT));
    }
};

// Each row changes a plain record by one idea and loads it afresh. Rows that load are then checked
// for what their tags turned into, so a reference that was skipped without a word shows as well as
// one that failed.
TEST_F(projectile_definitions_test, references_resolve_or_fail_the_record)
{
    struct row {
        const char *what;
        void (*change)(projectile_definition *);
        bool loads;
    };
    const row rows[] = {
        {"no collection", [](projectile_definition *) {}, true},
        {"a collection and its sequences",
            [](projectile_definition *d) {
                d->collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
                // Index 1 is left as plain() made it. The check further down reads index 2 alone,
                // which is enough to show that valid sequences pass through the load unchanged.
                d->sequence_indexes[0] = _demo_barrel_sequence;
                d->sequence_indexes[2] = _demo_smudge_sequence;
            },
            true},
        {"a missing collection", [](projectile_definition *d) { d->collection_tag = make_tag("gone"); }, false},
        {"a sequence past the collection's",
            [](projectile_definition *d) {
                d->collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
                d->sequence_indexes[1] = 40;
            },
            false},
        {"a missing object", [](projectile_definition *d) { d->object_tag = make_tag("gone"); }, false},
        {"group and effect tags of 0 are none",
            [](projectile_definition *d) {
                // In these four fields 0 means the same as tag(NONE), so nothing is looked up. The
                // contrail field two rows below differs: there 0 is taken for a real tag, is not
                // found and fails the record.
                d->local_projectile_group_tag = 0;
                d->artifact_tag = 0;
                d->geometry_tag = 0;
                d->target_detonation_projectile_group_tag = 0;
            },
            true},
        {"a contrail tag of 0 is looked up", [](projectile_definition *d) { d->contrail_projectile_tag = 0; }, false},
        {"a missing promoted projectile",
            [](projectile_definition *d) { d->promoted_projectile_tag = make_tag("gone"); }, false},
        {"a contrail that resolves", [](projectile_definition *d) { d->contrail_projectile_tag = OTHER; }, true},
        {"only two sounds are resolved",
            [](projectile_definition *d) {
                // Sounds 2 and 3 name tags that do not exist and the record still loads. The index
                // of 0x1234 put beside one of them must come back untouched, which shows the load
                // neither resolves nor clears that entry.
                d->sound_tags[2] = make_tag("gone");
                d->sound_tags[3] = make_tag("gone");
                d->sound_indexes[2] = 0x1234;
            },
            true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        projectile_definition subject = plain();
        r.change(&subject);
        const projectile_definition *loaded = load_subject(subject);
        EXPECT_EQ(loaded != nullptr, r.loads);
        // Done before the skip below, so a row that was refused does not hand its error on to the
        // next load.
        reset_error_state();
        if (!loaded) continue;
        EXPECT_EQ(loaded->sound_indexes[0], NONE);
        // A record without a collection must end with its collection index and its whole set of
        // sequences at NONE. With one, the index must be real and sequence 2 must be the one set
        // by the row.
        if (subject.collection_tag == tag(NONE)) {
            EXPECT_EQ(loaded->collection_index, NONE);
            for (int16_t sequence : loaded->sequence_indexes) EXPECT_EQ(sequence, NONE);
        } else {
            EXPECT_NE(loaded->collection_index, NONE);
            EXPECT_EQ(loaded->sequence_indexes[2], _demo_smudge_sequence);
        }
        // The value itself picks out the one row that set it, so no extra column is needed.
        if (subject.sound_indexes[2] == 0x1234) {
            EXPECT_EQ(loaded->sound_indexes[2], 0x1234);
        }
        if (subject.contrail_projectile_tag == OTHER) {
            EXPECT_EQ(loaded->contrail_projectile_type, type_of(OTHER));
        }
        // This holds for the rows that load whether the tag was left by plain() or set to 0, so
        // both forms of "none" end as the same NONE index.
        EXPECT_EQ(loaded->local_projectile_group_type, NONE);
        EXPECT_EQ(loaded->geometry_index, NONE);
    }
}

// What a failure still tries shows in the log: the local group ends the record at once, while a missing artifact or
// geometry fails it only after the local group was looked up too.
TEST_F(projectile_definitions_test, a_missing_local_group_fails_at_once_and_a_missing_geometry_last)
{
    struct row {
        const char *what;
        file_tag geometry, artifact;
    };
    const row rows[] = {
        {"missing local group", tag(NONE), tag(NONE)},
        {"missing geometry", make_tag("nogm"), tag(NONE)},
        {"missing artifact", tag(NONE), make_tag("noar")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        projectile_definition subject = plain();
        // The missing local group is common to the three rows, and a row adds at most one other
        // missing tag. Were a missing geometry or artifact to end the record at once, 'nolg' would
        // not be logged and that row would fail.
        subject.local_projectile_group_tag = make_tag("nolg");
        subject.geometry_tag = r.geometry;
        subject.artifact_tag = r.artifact;
        // Looked up before the local group; a sound only after it.
        subject.promotion_projectile_group_tag = make_tag("nopg");
        // The sound marks the far side of the local group: its name in the log would mean the load
        // went on past the failure.
        subject.sound_tags[0] = make_tag("noso");
        test::log_capture log;
        EXPECT_EQ(load_subject(subject), nullptr);
        EXPECT_TRUE(log.contains("'nopg'")) << log.text();
        EXPECT_TRUE(log.contains("'nolg'")) << log.text();
        // Searched without quotes, so a mention in any form counts against it.
        EXPECT_FALSE(log.contains("noso")) << log.text();
        reset_error_state();
    }
    // With everything else resolving, the local group alone fails the record.
    projectile_definition subject = plain();
    // The rows above also lack a promotion group, so they cannot show which of the two refused the
    // record. Here nothing but the local group is missing.
    subject.local_projectile_group_tag = make_tag("nolg");
    EXPECT_EQ(load_subject(subject), nullptr);
    reset_error_state();
}

// The artifacts are the units' kind: a program of the world alone, which never starts it, keeps a projectile that
// carries one (a chest lying as an item) and lies it without its artifact.
TEST_F(projectile_definitions_test, an_artifact_of_a_kind_not_started_leaves_the_projectile_without_it)
{
    const definition_globals *artifacts = find_definition_globals(ARTIFACT_GROUP_TAG);
    // The premise of the test: either there are no globals for the group or they hold no count
    // yet. If the fixture came to start artifacts, the missing tag would be looked up and the
    // checks below would mean something else.
    ASSERT_TRUE(!artifacts || artifacts->count == NONE);
    projectile_definition subject = plain();
    subject.artifact_tag = make_tag("noar");
    test::log_capture log;
    const projectile_definition *loaded = load_subject(subject);
    ASSERT_NE(loaded, nullptr) << log.text();
    EXPECT_EQ(loaded->artifact_index, NONE);
    // An index of NONE alone could also follow a lookup that failed. The silent log shows that the
    // tag was not searched for at all.
    EXPECT_FALSE(log.contains("noar")) << log.text();
}

// Both passes start from the same plain record and touch only the melee flag, not the damage
// flags. A difference in the long range bit must therefore come from the load, which ties it to
// the projectile's own flag.
TEST_F(projectile_definitions_test, only_melee_damage_stays_short_range)
{
    for (bool melee : {false, true}) {
        SCOPED_TRACE(melee ? "melee" : "missile");
        projectile_definition subject = plain();
        if (melee) subject.flags |= _projectile_is_melee_attack_flag;
        const projectile_definition *loaded = load_subject(subject);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ((loaded->damage.flags & _damage_is_long_range_flag) != 0, !melee);
    }
}

// A refused group does not stop the start: start must succeed in all the rows, and the refusal
// shows as group_of giving NONE. Only the groups that load go on to have their parts compared.
TEST_F(projectile_definitions_test, groups_resolve_their_parts_and_refuse_more_than_fifteen)
{
    struct row {
        const char *what;
        // Written over the count that make_projectile_group set, so a row can claim more or fewer
        // parts than the record was built with.
        int16_t number_of_parts;
        file_tag fail_tag, mesh_effect, local_group;
        bool loads;
    };
    const row rows[] = {
        {"no parts", 0, 0, tag(NONE), tag(NONE), true},
        {"fifteen parts", 15, 0, tag(NONE), tag(NONE), true},
        {"a missing fail projectile still loads", 3, make_tag("gone"), tag(NONE), tag(NONE), true},
        {"a fail projectile that resolves", 1, OTHER, tag(NONE), tag(NONE), true},
        {"effect and group tags of 0 are none", 1, 0, 0, 0, true},
        {"a missing mesh effect", 1, 0, make_tag("gone"), tag(NONE), false},
        {"a missing local group", 1, 0, tag(NONE), make_tag("gone"), false},
        {"sixteen parts", 16, 0, tag(NONE), tag(NONE), false},
        {"a negative count", -1, 0, tag(NONE), tag(NONE), false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Fifteen parts are built whatever the row says, all of them naming OTHER and the row's
        // fail projectile. For sixteen the record thus claims one part more than it was given, and
        // for -1 the parts are there but the count is not a count.
        std::vector<projectile_group_part_definition> parts(15,
            test::make_projectile_group_part_for(OTHER, r.fail_tag));
        projectile_group_definition group = make_projectile_group(parts);
        group.number_of_parts = r.number_of_parts;
        group.mesh_effect_tag = r.mesh_effect;
        group.local_projectile_group_tag = r.local_group;
        test::log_capture log;
        ASSERT_TRUE(start(GAMEPLAY_VERSION_180,
            {make_projectile_group_tag(GROUP, "group", group), make_projectile_tag(OTHER, "other", plain())}));
        int16_t index = group_of(GROUP);
        EXPECT_EQ(index != NONE, r.loads) << log.text();
        // The excess must be named in the log. The negative count is only required to be refused.
        if (r.number_of_parts > 15) {
            EXPECT_TRUE(log.contains("parts")) << log.text();
        }
        reset_error_state();
        if (index == NONE) continue;
        const projectile_group_definition *loaded = get_projectile_group_definition(index);
        EXPECT_EQ(loaded->mesh_effect_type, NONE);
        EXPECT_EQ(loaded->local_projectile_group_type, NONE);
        EXPECT_EQ(loaded->sound_index, NONE);
        // Compares just the parts that the count covers, so the row with no parts passes through
        // without a comparison.
        for (int16_t i = 0; i < r.number_of_parts; ++i) {
            EXPECT_EQ(loaded->parts[i].projectile_type, type_of(OTHER));
            // A fail tag of "gone" or 0 leaves NONE in the part and the group stays usable, unlike
            // a missing mesh effect or local group, which refuses it.
            EXPECT_EQ(loaded->parts[i].fail_projectile_type, r.fail_tag == OTHER ? type_of(OTHER) : int16_t(NONE));
        }
    }
}

} // namespace
} // namespace vesk
