// render_batch: untextured lines, points and rectangles gathered while they share a GL state
// (primitive, width or size, smoothing, line style) into one vertex array, issued as one GL
// draw when the state changes, something else is drawn, or the frame ends. Each vertex
// carries the tint and the model-view translation of its own draw, so tint changes and
// camera moves between draws keep the batch. Glowing lines are issued as two draws of the
// same vertices: a faint wide halo, then the core over it.
#pragma once

enum BATCH_KIND : unsigned char {
    BATCH_LINES,
    BATCH_POINTS,
    BATCH_TRIANGLES,
};

struct BATCH_VERTEX {
    float x, y;     // GL units, translated
    float rgba[4];  // the tint, as the current colour would carry it
};

// How a batch's vertices are drawn: what decides which draws may share it.
struct BATCH_LOOK {
    BATCH_KIND kind;
    float size;  // line width or point size in drawable pixels; 0 for triangles
    bool smooth;
    bool glow;         // added to the picture (crossings brighten), over the halo if any
    float halo_size;   // the halo's width or size in drawable pixels; 0: no halo
    float halo_share;  // the halo's alpha as a share of each vertex's own
    bool operator==(const BATCH_LOOK &) const = default;
};

struct RENDER_BATCH {
    BATCH_VERTEX *vertex;  // owned; grows to BATCH_VERTICES_MAX
    unsigned int used, capacity;
    float (*halo)[4];  // owned; the halo's colours, as many as `capacity` once a halo is drawn
    unsigned int halo_capacity;
    BATCH_LOOK look;
    bool off;  // every draw goes to GL at once, as it comes
};

// The most vertices gathered before a draw is issued: 1.5 MB of vertices.
constexpr unsigned int BATCH_VERTICES_MAX = 1u << 16;

// Adds `vertices` (x, y) pairs in GL units, drawn as `kind` at `size` (drawable pixels) in
// the tint and the line style, through the current model-view translation. A draw that does
// not fit is split where its primitives allow.
void renderBatchAdd(BATCH_KIND kind, float size, const float *xy, unsigned int vertices);
// Issues what is gathered; nothing when nothing is.
void renderBatchFlush();
// Off, every draw reaches GL as it is made (what is gathered is issued first).
void renderBatchSetEnabled(bool on);
