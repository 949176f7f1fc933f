// The life of the current model: loading a slot's file into the record,
// saving it when it changed, switching, resetting, templates, layouts and
// icons. The record itself is in config/model_record.h.
#pragma once

#include "common.h"
#include "config/model_record.h"

// Sets the record to the defaults a model file is read over. With `full`
// everything is cleared first; without, only what a template replaces.
void clear_model(u8 full);
// Cleared record, nothing loaded or saved yet.
void CONFIG_ResetModelState();

// ---- The current model and its slot -----------------------------------------

inline constexpr int MAX_MODEL_SLOTS = 255;

// Makes slot `model_num` the current model (0: "models/default.ini"). A
// missing or damaged file leaves defaults plus what could be read. Always 1.
u8 CONFIG_ReadModel(u8 model_num);
// 1 when the record differs from what was last loaded or saved.
u8 CONFIG_IsModelChanged();
// Saves the current model to its slot if it changed. 0 when the write
// failed: the model still counts as changed and the next save tries again.
u8 CONFIG_SaveModelIfNeeded();
// The default model in place of the current one, keeping the slot; written
// to that slot at the next save point.
void CONFIG_ResetModel();
u8 CONFIG_GetCurrentModel();
// Saves the current model if needed, then loads slot `slot` with the radio
// stopped around it and the mixer started again. 0, with nothing changed,
// when the save failed.
u8 CONFIG_SwitchModel(u8 slot);
// Writes the current model to slot `slot` and makes that slot current. 0,
// with the current model and slot untouched, when the write failed.
u8 CONFIG_CopyModel(u8 slot);
// Slots 1, 2, ... whose files exist without a gap (at most MAX_MODEL_SLOTS).
int CONFIG_ModelSlotCount();

// Applies "template/" + `filename` over the mixers, channel templates, trims
// and swash of the current model. 1 on success; 0, with the model as it was,
// when the file is missing or has a bad line.
u8 CONFIG_ReadTemplate(const char *filename);
// The template of standard mixer mode, applied with all mixers and limits
// cleared first (only when the file is there; as it was on failure).
inline constexpr char STANDARD_TEMPLATE[] = "heli_std.ini";
u8 CONFIG_ReadStandardTemplate();
// The same for the `template_num`-th (from 1) ".ini" file of "template".
u8 CONFIG_ReadTemplateByIndex(u8 template_num);
// Replaces the main-page layout and quick pages by those of `filename` (a
// path: a layout or a model file). 0 when it could not be read.
u8 CONFIG_ReadLayout(const char *filename);

// The default icon of a model type.
const char *CONFIG_GetIcon(enum ModelType type);
// The model's own icon if its file exists, "media/noicon.bmp" if it does not,
// the type's default icon when the model has none.
const char *CONFIG_GetCurrentIcon();
// "heli", "plane", "multi"; anything else is reported and reads as heli.
enum ModelType CONFIG_ParseModelType(const char *value);
