/*
 * Converts decoded pictures to sRGB, with Little CMS for profiles and plain primaries and with
 * HdrToneMap for PQ and HLG. The constructor settles which way applies and leaves m_state empty
 * when pictures are to pass as stored. toSrgb() then takes RGB, grey and palette pictures, and
 * inksToSrgb() takes CMYK ones. Both get their transforms from State, which keeps one for each
 * pair of layouts behind a mutex, because a background thread may still be making the first while
 * the picture is decoded.
 */
#include "picture/colour_stage.h"

#include "picture/decoded_picture.h"
#include "picture/hdr_tone_map.h"
#include "picture/picture_error.h"
#include "picture/row_threads.h"

#include <QColorSpace>

#include <lcms2.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the pixel layouts below are those of little-endian machines");

namespace {

// The caller frees the curve, which is null when Little CMS cannot make it. PQ and HLG would fall
// to the sRGB case, so HDR descriptions must not come here.
cmsToneCurve *curveOf(const ColourDescription &description)
{
    switch (description.curve) {
    case TransferCurve::Gamma:
        return cmsBuildGamma(nullptr, description.gamma);
    case TransferCurve::Linear:
        return cmsBuildGamma(nullptr, 1.0);
    default: {
        // IEC 61966-2-1: a straight part near black, then a power of 2.4.
        const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        // Type 4 reads the numbers as exponent, a, b, c, d: (aX + b)^2.4 from 0.04045 up and cX
        // below. The two parts meet there, both giving about 0.00313.
        return cmsBuildParametricToneCurve(nullptr, 4, srgb);
    }
    }
}

cmsHPROFILE profileOf(const ColourDescription &description)
{
    if (!description.icc.isEmpty())
        return cmsOpenProfileFromMem(description.icc.constData(), cmsUInt32Number(description.icc.size()));
    const Chromaticities &p = description.primaries;
    const cmsCIExyY white{p.whiteX, p.whiteY, 1.0};
    const cmsCIExyYTRIPLE primaries{{p.redX, p.redY, 1.0}, {p.greenX, p.greenY, 1.0}, {p.blueX, p.blueY, 1.0}};
    cmsToneCurve *curve = curveOf(description);
    if (!curve)
        return nullptr;
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile keeps a copy of the curve, so this one is freed whether or not the profile was
    // made.
    cmsFreeToneCurve(curve);
    return profile;
}

// Whether a profile describes sRGB itself, as most cameras and editors embed it: sRGB's colorants and
// curve within what changes no 8-bit value. Such a picture takes no transform.
bool isSrgbProfile(cmsHPROFILE profile)
{
    // Little CMS prefers a lookup table to the colorants and curves, so a profile that has one
    // cannot be judged by the comparison below.
    if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile) || cmsIsTag(profile, cmsSigAToB0Tag)
        || cmsIsTag(profile, cmsSigAToB1Tag))
        return false;
    static const cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        // Tags that are read belong to their profile and must not be freed here.
        const auto *ours = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, colorants[c]));
        const auto *theirs = static_cast<const cmsCIEXYZ *>(cmsReadTag(srgb, colorants[c]));
        if (!ours || !theirs || std::abs(ours->X - theirs->X) > 0.003 || std::abs(ours->Y - theirs->Y) > 0.003
            || std::abs(ours->Z - theirs->Z) > 0.003)
            return false;
        const auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(profile, curves[c]));
        const auto *reference = static_cast<const cmsToneCurve *>(cmsReadTag(srgb, curves[c]));
        if (!curve || !reference)
            return false;
        // Curves may be stored as tables or formulas, so their results are compared, at 65 points
        // from 0 to 1. A plain 2.2 gamma fails: at 0.5 it gives 0.2176 against sRGB's 0.2140, a
        // difference of 0.0036.
        for (int i = 0; i <= 64; ++i) {
            const float v = float(i) / 64;
            if (std::abs(cmsEvalToneCurveFloat(curve, v) - cmsEvalToneCurveFloat(reference, v)) > 0.0015f)
                return false;
        }
    }
    return true;
}

// `what` completes the sentence, so it must begin with a verb, as in "is damaged".
void say(const char *what)
{
    std::fprintf(stderr, "pellavo: the picture's colour profile %s; its colours are shown as stored\n", what);
}

// The layouts of Qt's formats as Little CMS names them, for those a transform takes as they are.
cmsUInt32Number layoutOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        // Qt keeps these pixels as 32-bit words, 0xAARRGGBB, whose bytes lie in memory as blue,
        // green, red, alpha.
        return TYPE_BGRA_8;
    case QImage::Format_ARGB32_Premultiplied:
        return TYPE_BGRA_8_PREMUL;
    case QImage::Format_RGB888:
        return TYPE_RGB_8;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
        return TYPE_RGBA_8;
    case QImage::Format_RGBA8888_Premultiplied:
        return TYPE_RGBA_8_PREMUL;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
        return TYPE_RGBA_16;
    case QImage::Format_RGBA64_Premultiplied:
        return TYPE_RGBA_16_PREMUL;
    case QImage::Format_Grayscale8:
        return TYPE_GRAY_8;
    default:
        // Zero tells toSrgb() to convert the picture to one of the formats above first.
        return 0;
    }
}

bool isDeep(QImage::Format format) { return QImage::toPixelFormat(format).bitsPerPixel() > 32; }

} // namespace

// Owns the profiles and transforms. The input profile, the intent and the flags must be final
// before `preparing` starts, since transform() reads them on that thread; after that only the map
// and `warned` change.
struct ColourStage::State {
    cmsHPROFILE input = nullptr;
    cmsHPROFILE srgb = nullptr;
    cmsColorSpaceSignature space = cmsSigRgbData;
    cmsUInt32Number intent = INTENT_PERCEPTUAL;
    // Without its cache a transform can be run by several threads at once. Alpha is copied only if
    // both layouts have the extra channel; otherwise the output's fourth byte stays as it was.
    cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA;
    bool invertedInks = false;
    std::optional<HdrToneMap> hdr;
    std::mutex mutex;
    std::map<std::pair<cmsUInt32Number, cmsUInt32Number>, cmsHTRANSFORM> transforms;
    std::atomic<bool> warned{false};
    // Makes the transform the picture most likely needs while the picture is decoded.
    std::thread preparing;

    ~State()
    {
        // The thread works on this object through a plain pointer, so it must end before anything
        // is released.
        if (preparing.joinable())
            preparing.join();
        for (const auto &[layouts, transform] : transforms)
            if (transform)
                cmsDeleteTransform(transform);
        if (input)
            cmsCloseProfile(input);
        if (srgb)
            cmsCloseProfile(srgb);
    }

    // The transform between two layouts, made when first asked for; null when Little CMS cannot make it.
    cmsHTRANSFORM transform(cmsUInt32Number from, cmsUInt32Number to)
    {
        // Held while the transform is made, so a caller wanting the one being prepared waits for
        // it instead of making a second.
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = transforms.find({from, to});
        if (found != transforms.end())
            return found->second;
        cmsHTRANSFORM made = cmsCreateTransform(input, from, srgb, to, intent, flags);
        // A null result is stored too, so a failed pair is not tried again for the next picture.
        transforms.emplace(std::make_pair(from, to), made);
        if (!made && !warned.exchange(true))
            say("cannot be used");
        return made;
    }

    void warnOnce(const char *what)
    {
        if (!warned.exchange(true))
            say(what);
    }
};

// Each early return before m_state is set means that pictures pass unchanged; the local State then
// closes whatever profile it had opened.
ColourStage::ColourStage(const ColourDescription &description)
{
    if (description.damage) {
        say(qPrintable(QStringLiteral("is damaged (%1)").arg(QLatin1String(description.damage))));
        return;
    }
    if (description.isSrgb())
        return;
    auto state = std::make_shared<State>();
    state->invertedInks = description.invertedInks;
    // Must come before profileOf(), which has no curve for PQ or HLG. An HDR State holds no
    // profiles, so it must not reach transform().
    if (description.isHdr()) {
        state->hdr.emplace(description);
        m_state = std::move(state);
        return;
    }
    state->input = profileOf(description);
    if (!state->input) {
        say("is damaged");
        return;
    }
    if (isSrgbProfile(state->input))
        return;
    state->space = cmsGetColorSpace(state->input);
    if (state->space != cmsSigRgbData && state->space != cmsSigGrayData && state->space != cmsSigCmykData) {
        say("describes colours other than RGB, grey or CMYK");
        return;
    }
    // These kinds link devices, alter colours or list named ones; they do not say what a picture's
    // stored values look like.
    const cmsProfileClassSignature kind = cmsGetDeviceClass(state->input);
    if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass) {
        say("is no picture's profile");
        return;
    }
    // Matrix profiles count as supporting the perceptual intent, so they take this branch and get
    // black point compensation.
    if (cmsIsIntentSupported(state->input, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) {
        state->intent = INTENT_PERCEPTUAL;
        state->flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    } else {
        state->intent = INTENT_RELATIVE_COLORIMETRIC;
    }
    state->srgb = cmsCreate_sRGBProfile();
    if (!state->srgb)
        throw PictureError("no memory for the colour stage");
    // Making a transform takes a few milliseconds, which decoding the picture can hide.
    const cmsUInt32Number likely = state->space == cmsSigCmykData
                                       ? (state->invertedInks ? TYPE_CMYK_8_REV : TYPE_CMYK_8)
                                   : state->space == cmsSigGrayData ? TYPE_GRAY_8
                                                                    : TYPE_BGRA_8;
    // The plain pointer stays good because moving the shared_ptr does not move the State, and its
    // destructor joins the thread. If the guess at the layout is wrong, toSrgb() has the right
    // transform made when it needs it.
    try {
        state->preparing = std::thread([s = state.get(), likely] { s->transform(likely, TYPE_BGRA_8); });
    } catch (const std::system_error &) {
        // made when first needed instead
    }
    m_state = std::move(state);
}

bool ColourStage::isHdr() const { return m_state && m_state->hdr; }

// When true, inksToSrgb() is the method to call: toSrgb() would only warn and return the picture
// as it is.
bool ColourStage::takesInks() const { return m_state && !m_state->hdr && m_state->space == cmsSigCmykData; }

namespace {

// `to` must not share its pixels with another QImage, or scanLine() would detach it from within
// the threads.
void transformRows(cmsHTRANSFORM transform, const QImage &from, QImage &to)
{
    const qint64 pixels = qint64(from.width()) * from.height();
    // Each band covers rows y0 up to but not including y1 and writes only those. Both strides are
    // passed because Qt pads rows: five RGB888 pixels take 15 bytes in a row of 16.
    onCores(from.height(), pixels, [&](int y0, int y1) {
        cmsDoTransformLineStride(transform, from.constScanLine(y0), to.scanLine(y0), cmsUInt32Number(from.width()),
                                 cmsUInt32Number(y1 - y0), cmsUInt32Number(from.bytesPerLine()),
                                 cmsUInt32Number(to.bytesPerLine()), 0, 0);
    });
}

// A grey picture's alpha, which the grey values taken through the profile cannot carry: the result
// is straight ARGB32, each pixel keeping the alpha of the straight source.
QImage greyWithAlpha(ColourStage::State &state, const QImage &picture)
{
    // Premultiplied colours are darkened by their alpha and would give too dark a grey:
    // half-transparent white is stored as 128 but is 255 when straight.
    const QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
    if (straight.isNull())
        throw PictureError("no memory to convert the picture's colours");
    const cmsHTRANSFORM transform = state.transform(TYPE_GRAY_8, TYPE_BGRA_8);
    if (!transform)
        return picture;
    QImage grey(straight.size(), QImage::Format_Grayscale8);
    QImage result(straight.size(), QImage::Format_ARGB32);
    if (grey.isNull() || result.isNull())
        throw PictureError("no memory to convert the picture's colours");
    for (int y = 0; y < straight.height(); ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(straight.constScanLine(y));
        uchar *to = grey.scanLine(y);
        for (int x = 0; x < straight.width(); ++x)
            to[x] = uchar(qGray(from[x]));
    }
    transformRows(transform, grey, result);
    for (int y = 0; y < straight.height(); ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(straight.constScanLine(y));
        auto *to = reinterpret_cast<QRgb *>(result.scanLine(y));
        // Grey input has no alpha to copy, so the top byte is set only here: colour 0x404040 with
        // a source alpha of 0x80 becomes 0x80404040.
        for (int x = 0; x < straight.width(); ++x)
            to[x] = (to[x] & 0x00ffffffu) | (from[x] & 0xff000000u);
    }
    return result;
}

} // namespace

// Returns the picture itself when there is nothing to do or no transform can be made, and raises
// PictureError when memory runs out.
QImage ColourStage::toSrgb(const QImage &picture) const
{
    if (!m_state || picture.isNull())
        return picture;
    State &state = *m_state;
    if (state.hdr)
        return state.hdr->mapped(picture);
    if (state.space == cmsSigCmykData) {
        state.warnOnce("is for CMYK, but the picture holds RGB");
        return picture;
    }
    if (picture.format() == QImage::Format_Indexed8) {
        // A palette picture's colours are all in its table.
        QImage table(picture.colorCount(), 1, QImage::Format_ARGB32);
        if (table.isNull())
            throw PictureError("no memory to convert the picture's colours");
        for (int i = 0; i < picture.colorCount(); ++i)
            reinterpret_cast<QRgb *>(table.scanLine(0))[i] = picture.color(i);
        // The table goes through as a one-row picture, 16 colours as 16 by 1. It comes back as
        // ARGB32 by either the RGB or the grey path, and also when no transform can be made, so
        // its row can be read as QRgb.
        const QImage converted = toSrgb(table);
        QImage result = picture.copy();
        if (result.isNull())
            throw PictureError("no memory to convert the picture's colours");
        for (int i = 0; i < picture.colorCount(); ++i)
            result.setColor(i, reinterpret_cast<const QRgb *>(converted.constScanLine(0))[i]);
        // The new table holds sRGB; a colour space copied from the source would still describe the
        // old values.
        result.setColorSpace(QColorSpace());
        return result;
    }
    if (state.space == cmsSigGrayData && picture.hasAlphaChannel())
        return greyWithAlpha(state, picture);
    // The layout's channels must match the profile's, one for grey and three for RGB. Grayscale8
    // has a layout but a single channel, so the RGB case names it separately.
    QImage source = picture;
    if (state.space == cmsSigGrayData && source.format() != QImage::Format_Grayscale8)
        source = source.convertToFormat(QImage::Format_Grayscale8);
    else if (state.space == cmsSigRgbData
             && (layoutOf(source.format()) == 0 || source.format() == QImage::Format_Grayscale8))
        source = source.convertToFormat(isDeep(source.format())    ? QImage::Format_RGBA64
                                        : source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                   : QImage::Format_RGB32);
    if (source.isNull())
        throw PictureError("no memory to convert the picture's colours");
    // sRGB output needs three channels, so grey becomes RGB32. Other formats come out as they went
    // in, which keeps their depth and lets the alpha be copied.
    const QImage::Format format = source.format() == QImage::Format_Grayscale8 ? QImage::Format_RGB32 : source.format();
    const cmsHTRANSFORM transform = state.transform(layoutOf(source.format()), layoutOf(format));
    if (!transform)
        return picture;
    QImage result(source.size(), format);
    if (result.isNull())
        throw PictureError("no memory to convert the picture's colours");
    if (format == QImage::Format_RGB32 && source.format() == QImage::Format_Grayscale8)
        result.fill(0xffffffffu); // a grey picture has no alpha channel to copy
    transformRows(transform, source, result);
    return result;
}

// `inks` holds four bytes a pixel, one for each ink. A null picture means that no transform could
// be made; unlike toSrgb(), the input is not returned then, since ink values cannot be shown as
// RGB.
QImage ColourStage::inksToSrgb(const QImage &inks) const
{
    if (!takesInks())
        return inks;
    const cmsHTRANSFORM transform =
        m_state->transform(m_state->invertedInks ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_BGRA_8);
    if (!transform)
        return QImage();
    QImage result = decodedPicture(inks.size(), QImage::Format_RGB32);
    // CMYK has no alpha to copy, so the fourth byte of each pixel keeps the 255 set here, as RGB32
    // expects.
    result.fill(0xffffffffu);
    transformRows(transform, inks, result);
    return result;
}
