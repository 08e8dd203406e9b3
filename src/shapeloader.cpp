// shapeloader: owns the open model table (`shape_table`) and hands out models and copies
// that their callers own. A model section is loaded only while it is read, so at most one
// is in memory at a time. A model missing from the table is named on standard error.
#include "shapeloader.h"

#include "quorvane.h"
#include "transform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void *shape_table = nullptr;

namespace {

int *new_points(int lines) {
    return static_cast<int *>(std::calloc(2 * static_cast<size_t>(lines + 1), sizeof(int)));
}

// The section's "LINES" as a model size; 0 when the section is not a model.
int section_lines() {
    const int lines = std::atoi(kl_stringtable_entry(shape_table, "LINES"));
    return lines > 0 && lines <= SHAPE_LINES_MAX ? lines : 0;
}

// Fills a model from its loaded section; false when memory runs out. Points the list
// leaves out stay at zero, and every coordinate is held within SHAPE_COORD_MAX.
bool read_model(SHAPE *shape, int lines) {
    shape->lines = lines;
    shape->spawn = 0;
    shape->duration = std::atoi(kl_stringtable_entry(shape_table, "DURATION"));
    shape->coordinate = new_points(lines);
    if (!shape->coordinate)
        return false;
    const int values = 2 * (lines + 1);
    kl_util_string_to_int_array(kl_stringtable_entry(shape_table, "COORDINATES"), " ", shape->coordinate, values);
    for (int i = 0; i < values; i++)
        shape->coordinate[i] = std::clamp(shape->coordinate[i], -SHAPE_COORD_MAX, SHAPE_COORD_MAX);
    return true;
}

int *placed_chord(const int *points, int i, int chord[4]) {
    chord[0] = points[0];
    chord[1] = points[1];
    chord[2] = points[2 * i];
    chord[3] = points[2 * i + 1];
    return chord;
}

}  // namespace

int shape_init(const char *table) {
    shape_table = kl_stringtable_open(table);
    if (!shape_table) {
        std::fprintf(stderr, "Unable to open model table %s\n", table ? table : "(NULL)");
        return 0;
    }
    return 1;
}

SHAPE *shape_load(const char *name) {
    if (!shape_table || !name) {
        std::fprintf(stderr, "Unable to load model %s\n", name ? name : "(NULL)");
        return nullptr;
    }
    kl_stringtable_section_load(shape_table, name);
    const int lines = section_lines();
    SHAPE *shape = lines ? static_cast<SHAPE *>(std::malloc(sizeof(SHAPE))) : nullptr;
    if (shape && !read_model(shape, lines)) {
        std::free(shape);
        shape = nullptr;
    }
    kl_stringtable_section_unload(shape_table, name);
    if (!shape)
        std::fprintf(stderr, "Unable to load model %s\n", name);
    return shape;
}

SHAPE *shape_free(SHAPE *shape) {
    if (shape) {
        std::free(shape->coordinate);
        std::free(shape);
    }
    return nullptr;
}

void shape_cleanup() {
    shape_table = kl_stringtable_close(shape_table);
}

SHAPE_COPY *shape_copy_copy(SHAPE *shape) {
    if (!shape)
        return nullptr;
    auto *copy = static_cast<SHAPE_COPY *>(std::malloc(sizeof(SHAPE_COPY)));
    if (!copy)
        return nullptr;
    const size_t bytes = 2 * static_cast<size_t>(shape->lines + 1) * sizeof(int);
    copy->lines = shape->lines;
    copy->min = copy->max = 0;
    copy->duration = shape->duration;
    copy->coord = static_cast<int *>(std::malloc(bytes));
    copy->rot = static_cast<int *>(std::malloc(bytes));
    copy->line = kl_render_line_new(static_cast<unsigned int>(shape->lines), 1);
    if (!copy->coord || !copy->rot || !copy->line)
        return shape_copy_free(copy);
    std::memcpy(copy->coord, shape->coordinate, bytes);
    shape_copy_rotate(copy, 0);
    return copy;
}

void shape_copy_rotate(SHAPE_COPY *copy, int angle) {
    if (!copy)
        return;
    const int points = copy->lines + 1;
    std::memcpy(copy->rot, copy->coord, 2 * static_cast<size_t>(points) * sizeof(int));
    for (int i = 0; i < points; i++)
        rotate_coord(angle, &copy->rot[2 * i], &copy->rot[2 * i + 1]);
    const int *r = copy->rot;
    for (int i = 0; i < copy->lines; i++)
        kl_render_line_move(copy->line, static_cast<unsigned int>(i), r[2 * i], r[2 * i + 1], r[2 * i + 2],
                            r[2 * i + 3]);
    copy->box[0] = copy->box[2] = r[0];
    copy->box[1] = copy->box[3] = r[1];
    for (int i = 1; i < points; i++) {
        copy->box[0] = std::min(copy->box[0], r[2 * i]);
        copy->box[2] = std::max(copy->box[2], r[2 * i]);
        copy->box[1] = std::min(copy->box[1], r[2 * i + 1]);
        copy->box[3] = std::max(copy->box[3], r[2 * i + 1]);
    }
}

void shape_copy_render(SHAPE_COPY *copy) {
    if (copy)
        kl_render_line_draw(copy->line, -1);
}

SHAPE_COPY *shape_copy_free(SHAPE_COPY *copy) {
    if (copy) {
        kl_render_line_free(copy->line);
        std::free(copy->rot);
        std::free(copy->coord);
        std::free(copy);
    }
    return nullptr;
}

int shape_copy_collides(SHAPE_COPY *shape1, int x1, int y1, SHAPE_COPY *shape2, int x2, int y2) {
    if (!shape1 || !shape2)
        return 0;
    x1 /= 1000;
    y1 /= 1000;
    x2 /= 1000;
    y2 /= 1000;
    // Every segment and chord of a copy lies within its bounds, so copies whose bounds are
    // apart cannot touch; most pairs a frame tests end here.
    if (shape1->box[2] + x1 < shape2->box[0] + x2 || shape2->box[2] + x2 < shape1->box[0] + x1 ||
        shape1->box[3] + y1 < shape2->box[1] + y2 || shape2->box[3] + y2 < shape1->box[1] + y1)
        return 0;
    if (collision_test(shape1->rot, shape1->lines, x1, y1, shape2->rot, shape2->lines, x2, y2))
        return 1;
    // A fan of chords from each model's first point finds an outline lying inside the other.
    int chord[4];
    for (int i = 1; i < shape1->lines; i++) {
        if (collision_test(placed_chord(shape1->rot, i, chord), 1, x1, y1, shape2->rot, shape2->lines, x2, y2))
            return 1;
    }
    for (int i = 1; i < shape2->lines; i++) {
        if (collision_test(shape1->rot, shape1->lines, x1, y1, placed_chord(shape2->rot, i, chord), 1, x2, y2))
            return 1;
    }
    return 0;
}
