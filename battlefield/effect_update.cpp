// Effect flight, hits, drawing and the effect art cache.
//
// Placeholder bodies: effects end when their time runs out and do nothing
// else yet.

#include "battlefield/effect.h"

#include "engine/anim_pix.h"

bool CEffect::Update(int now)
{
    if (now < start_time || x == -1) return true;
    return !(end_time != -1 && now > end_time);
}

void CEffect::Arrive(int now)
{
    (void)now;
    follow_id = 0;
}

int CEffect::ApplyHits() { return 0; }

void CEffect::UpdateDirtyRect() {}

int CEffect::Draw(int now)
{
    (void)now;
    flags |= EFFECT_DRAWN;
    return 0;
}

CAnimPix* CEffectList::GetArt(int type)
{
    if (type < 0 || type >= kEffectArtTypes) type = 0;
    if (!art[type]) art[type] = new CAnimPix;
    return art[type];
}

void MakeLightning(MapPoint* points, int first, int last)
{
    (void)points;
    (void)first;
    (void)last;
}
