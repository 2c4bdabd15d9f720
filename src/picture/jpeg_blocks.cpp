#include "picture/jpeg_blocks.h"

#include <algorithm>
#include <cstring>
#include <new>

// After jpeglib.h, which jpeg_blocks.h brings in. The entropy decoder and the inverse DCT are reached
// through libjpeg's module interface, which Debian's libjpeg-turbo installs with its other headers:
// that is how libjpeg's own coefficient stage drives them, the entropy decoder one MCU at a time into
// blocks it is given, the inverse DCT one block at a time. Neither writes anything the other threads
// read, and the inverse DCT reads only what the start of decompression set up.
#include <jerror.h>
#include <jpegint.h>

JpegBlocks::JpegBlocks(jpeg_decompress_struct *info)
    : m_info(info)
{
    m_units = int(info->total_iMCU_rows);
    m_severalScans = jpeg_has_multiple_scans(info);
    m_components.resize(size_t(info->num_components));
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info &comp = info->comp_info[c];
        Component &k = m_components[size_t(c)];
        k.rowsPerUnit = comp.v_samp_factor;
        // A block made one sample needs its average alone; libjpeg's other reduced transforms read
        // most of the block's frequencies, so those blocks are kept whole.
        k.kept = comp.DCT_scaled_size == 1 ? 1 : DCTSIZE;
        // Whole MCUs across, as libjpeg's own arrays of coefficients hold them.
        k.blocksAcross = int((comp.width_in_blocks + comp.h_samp_factor - 1) / comp.h_samp_factor) * comp.h_samp_factor;
    }
}

qint64 JpegBlocks::bytesPerUnit() const
{
    qint64 bytes = 0;
    for (const Component &k : m_components)
        bytes += qint64(k.rowsPerUnit) * k.blocksAcross * k.blockStride() * qint64(sizeof(JCOEF));
    return bytes;
}

void JpegBlocks::setCapacity(int capacity)
{
    m_capacity = std::clamp(capacity, 1, std::max(1, m_units));
    if (m_severalScans)
        return;
    for (Component &k : m_components) {
        const size_t bytes = size_t(m_capacity) * k.rowsPerUnit * k.blocksAcross * k.blockStride() * sizeof(JCOEF);
        k.ring.reset(static_cast<JCOEF *>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)));
        if (!k.ring)
            throw std::bad_alloc();
    }
}

void JpegBlocks::readAll(Progress &progress)
{
    // For a file of several scans this reads them all, into libjpeg's arrays.
    jpeg_start_decompress(m_info);
    if (m_severalScans)
        readScans(progress);
    else
        readOneScan(progress);
}

// The decoder's own single-pass stage, without its inverse DCT: the same MCUs in the same order, each
// zeroed before the entropy decoder fills in the coefficients it codes. Blocks kept whole are decoded
// in place; the others are decoded beside and their low frequencies copied in.
void JpegBlocks::readOneScan(Progress &progress)
{
    jpeg_decompress_struct *info = m_info;
    const jpeg_component_info *only = info->cur_comp_info[0];
    bool whole = true;
    for (const Component &k : m_components)
        whole = whole && k.kept == DCTSIZE;
    JBLOCK beside[D_MAX_BLOCKS_IN_MCU];
    JCOEF *into[D_MAX_BLOCKS_IN_MCU];
    int keptOf[D_MAX_BLOCKS_IN_MCU];
    for (int unit = 0; unit < m_units; ++unit) {
        if (unit >= m_capacity)
            progress.needRoom(unit);
        // A scan of one component has one block per MCU and as many MCU rows per unit as the
        // component has block rows in it; the last unit may have fewer.
        const int mcuRows = info->comps_in_scan > 1 ? 1
                            : unit < m_units - 1    ? only->v_samp_factor
                                                    : only->last_row_height;
        for (int y = 0; y < mcuRows; ++y) {
            for (JDIMENSION column = 0; column < info->MCUs_per_row; ++column) {
                JBLOCKROW mcu[D_MAX_BLOCKS_IN_MCU];
                int blocks = 0;
                for (int s = 0; s < info->comps_in_scan; ++s) {
                    const jpeg_component_info *comp = info->cur_comp_info[s];
                    const Component &k = m_components[size_t(comp->component_index)];
                    for (int r = 0; r < comp->MCU_height; ++r) {
                        JCOEF *at = ringRow(comp->component_index, unit * comp->v_samp_factor + y + r)
                                    + size_t(column) * comp->MCU_width * k.blockStride();
                        for (int x = 0; x < comp->MCU_width; ++x) {
                            into[blocks] = at + x * k.blockStride();
                            keptOf[blocks] = k.kept;
                            mcu[blocks] = whole ? reinterpret_cast<JBLOCKROW>(into[blocks]) : beside + blocks;
                            ++blocks;
                        }
                    }
                }
                for (int b = 0; b < blocks; ++b)
                    std::memset(mcu[b], 0, sizeof(JBLOCK));
                if (!info->entropy->decode_mcu(info, mcu))
                    ERREXIT(info, JERR_CANT_SUSPEND);
                if (!whole) {
                    for (int b = 0; b < blocks; ++b) {
                        const int kept = keptOf[b];
                        for (int v = 0; v < kept; ++v)
                            std::memcpy(into[b] + v * kept, beside[b] + v * DCTSIZE, size_t(kept) * sizeof(JCOEF));
                    }
                }
            }
        }
        progress.read(unit + 1);
    }
}

// Every scan adds to every block, so libjpeg has read them all into arrays of its own first.
void JpegBlocks::readScans(Progress &progress)
{
    jpeg_decompress_struct *info = m_info;
    jvirt_barray_ptr *arrays = info->coef->coef_arrays;
    if (!arrays)
        ERREXIT(info, JERR_BAD_BUFFER_MODE);
    for (int c = 0; c < info->num_components; ++c) {
        Component &k = m_components[size_t(c)];
        k.rows.resize(size_t(m_units) * k.rowsPerUnit);
        // libjpeg hands out a unit's rows at a time; with no backing store, they all stay in memory.
        for (int unit = 0; unit < m_units; ++unit) {
            JBLOCKARRAY rows =
                info->mem->access_virt_barray(reinterpret_cast<j_common_ptr>(info), arrays[c],
                                              JDIMENSION(unit * k.rowsPerUnit), JDIMENSION(k.rowsPerUnit), FALSE);
            for (int r = 0; r < k.rowsPerUnit; ++r)
                k.rows[size_t(unit) * k.rowsPerUnit + r] = rows[r];
        }
    }
    progress.read(m_units);
}

void JpegBlocks::transform(int c, int row, JSAMPLE *out, int stride, int width, Spare &spare) const
{
    jpeg_decompress_struct *info = m_info;
    jpeg_component_info *comp = &info->comp_info[c];
    const inverse_DCT_method_ptr inverse = info->idct->inverse_DCT[c];
    const int size = comp->DCT_scaled_size;
    JSAMPROW rows[DCTSIZE];
    for (int r = 0; r < size; ++r)
        rows[r] = out + size_t(r) * stride;
    const JCOEF *blocks = this->row(c, row);
    const int length = rowLength(c), step = blockStride(c);
    // Blocks cut down go back into a whole one: libjpeg's transforms read the frequencies they use
    // from there, and the others stay zero.
    const bool whole = length == DCTSIZE;
    if (!whole)
        std::memset(spare.block, 0, sizeof spare.block);
    for (int b = 0; b * size < width; ++b) {
        const JCOEF *block = blocks + size_t(b) * step;
        if (!whole) {
            for (int v = 0; v < length; ++v)
                std::memcpy(spare.block + v * DCTSIZE, block + v * length, size_t(length) * sizeof(JCOEF));
            block = spare.block;
        }
        inverse(info, comp, const_cast<JCOEFPTR>(block), rows, JDIMENSION(b * size));
    }
}
