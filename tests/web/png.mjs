// Reads an 8-bit RGB or RGBA PNG (what Chromium's screenshots and our own are) into RGBA rows.
import zlib from 'node:zlib';

export function decodePng(buffer) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (!buffer.subarray(0, 8).equals(signature)) throw new Error('not a PNG');
  let width = 0, height = 0, colorType = 0;
  const idat = [];
  for (let at = 8; at < buffer.length;) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNGs');
      colorType = body[9];
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const channels = colorType === 6 ? 4 : colorType === 2 ? 3 : 0;
  if (!channels) throw new Error(`PNG colour type ${colorType} not handled`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rgba = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? line[x - channels] : 0;
      const b = previous[x];
      const c = x >= channels ? previous[x - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[x] = (line[x] + add) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      const o = (y * width + x) * 4;
      rgba[o] = line[x * channels];
      rgba[o + 1] = line[x * channels + 1];
      rgba[o + 2] = line[x * channels + 2];
      rgba[o + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    previous = line;
  }
  return {width, height, rgba};
}

// Mean colour of a rectangle given as fractions of the picture.
export function meanColour(image, {left, top, right, bottom}) {
  const x0 = Math.floor(left * image.width), x1 = Math.ceil(right * image.width);
  const y0 = Math.floor(top * image.height), y1 = Math.ceil(bottom * image.height);
  const sum = [0, 0, 0];
  let n = 0;
  for (let y = y0; y < y1; ++y) {
    for (let x = x0; x < x1; ++x) {
      const o = (y * image.width + x) * 4;
      sum[0] += image.rgba[o];
      sum[1] += image.rgba[o + 1];
      sum[2] += image.rgba[o + 2];
      ++n;
    }
  }
  return sum.map((s) => s / Math.max(1, n));
}

// How many distinct colours (quantised to 4 bits a channel) the picture holds: a blank or
// single-colour frame has one or two.
export function colourCount(image) {
  const seen = new Set();
  for (let o = 0; o < image.rgba.length; o += 4 * 7) {
    seen.add(((image.rgba[o] >> 4) << 8) | ((image.rgba[o + 1] >> 4) << 4) | (image.rgba[o + 2] >> 4));
  }
  return seen.size;
}
