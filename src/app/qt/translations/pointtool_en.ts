<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>pointtool::Form1</name>
    <message>
        <source>没有粘贴：粘贴的文本放进这个框后会超过它最多能容纳的%1个字符。框里的文本保持不变。</source>
        <translation>Not pasted: with the pasted text this box would hold more than the %1 characters it can take. Its text is unchanged.</translation>
    </message>
    <message>
        <source>计算最近点和线段－ByWendrel</source>
        <translation>Nearest point and segment - ByWendrel</translation>
    </message>
    <message>
        <source>1生成已知点P</source>
        <translation>1 Draw point P</translation>
    </message>
    <message>
        <source>生成已知点P</source>
        <translation>Known point P</translation>
    </message>
    <message>
        <source>参数，以0.1度间隔还是1度间隔</source>
        <translation>Spread: 0.1 or 1 degree</translation>
    </message>
    <message>
        <source>2查询最近点</source>
        <translation>2 Find nearest</translation>
    </message>
    <message>
        <source>返回最近点的名称和坐标</source>
        <translation>Name and coordinates of the nearest point</translation>
    </message>
    <message>
        <source>精度最小值</source>
        <translation>Smallest longitude</translation>
    </message>
    <message>
        <source>精度最大值</source>
        <translation>Largest longitude</translation>
    </message>
    <message>
        <source>生成点</source>
        <translation>Write points</translation>
    </message>
    <message>
        <source>生成随机点的数量</source>
        <translation>Number of random points</translation>
    </message>
    <message>
        <source>纬度最小值</source>
        <translation>Smallest latitude</translation>
    </message>
    <message>
        <source>纬度最大值</source>
        <translation>Largest latitude</translation>
    </message>
    <message>
        <source>生成一个线段</source>
        <translation>Draw a segment</translation>
    </message>
    <message>
        <source>生成两个坐标组成一个线段</source>
        <translation>Two points that make a segment</translation>
    </message>
    <message>
        <source>计算垂足</source>
        <translation>Foot</translation>
    </message>
    <message>
        <source>返回垂足坐标，判断是否落在线段上，返回离线段的最近距离。</source>
        <translation>The foot of the perpendicular; whether it lies on the segment; the distance to the segment.</translation>
    </message>
    <message>
        <source>上中下，合计三个部分。第一部分，生成点后查询最近点(需要注意根目录下有Temp.txt)。第二部分，生成N个固定范围的随机点(在根目录下生成latlon.txt)。第三部分，原来生成的一个点和生成的一个线段进行判断垂足。      代码有点乱，没有经过任何整理，也不想整理了，所以就这样了。如果喜欢，欢迎到这里交流：</source>
        <translation>Three parts, top to bottom. First: draw a point, then find the nearest point of the point list (temp.txt in the data folder, or a file dropped on the window or chosen with Ctrl+O). Second: write N random points inside a box (to latlon.txt in the data folder). Third: the foot of the perpendicular from the point drawn before to a segment drawn.      The code is a bit of a mess, never tidied up, and it will stay that way. If you like it, come and talk here: </translation>
    </message>
    <message>
        <source>复制联系地址</source>
        <translation>Copy the contact address</translation>
    </message>
    <message>
        <source>正在读取 %1…</source>
        <translation>Reading %1…</translation>
    </message>
    <message>
        <source>正在写入 latlon.txt…</source>
        <translation>Writing latlon.txt…</translation>
    </message>
    <message>
        <source>选择点列表文件</source>
        <translation>Choose a point list file</translation>
    </message>
    <message>
        <source>点列表 (*.txt *.csv *.geojson *.json);;所有文件 (*)</source>
        <translation>Point lists (*.txt *.csv *.geojson *.json);;All files (*)</translation>
    </message>
    <message>
        <source>点列表文件：%1</source>
        <translation>Point list file: %1</translation>
    </message>
    <message>
        <source>操作未能完成：%1</source>
        <translation>The action could not be completed: %1</translation>
    </message>
    <message>
        <source>计算最近点和线段</source>
        <translation>Nearest point and segment</translation>
    </message>
    <message>
        <source>地图</source>
        <translation>Map</translation>
    </message>
</context>
<context>
    <name>pointtool::MapTexts</name>
    <message>
        <source>%1（纬度%2处）</source>
        <translation>%1 at %2</translation>
    </message>
    <message>
        <source>已知点 P</source>
        <translation>Known point P</translation>
    </message>
    <message>
        <source>最近点</source>
        <translation>Nearest point</translation>
    </message>
    <message>
        <source>线段</source>
        <translation>Segment</translation>
    </message>
    <message>
        <source>垂足与垂线</source>
        <translation>Foot and perpendicular</translation>
    </message>
    <message>
        <source>延长线</source>
        <translation>Segment extended</translation>
    </message>
    <message>
        <source>线段上最近点</source>
        <translation>Nearest point of the segment</translation>
    </message>
    <message>
        <source>随机点范围</source>
        <translation>Random points&apos; box</translation>
    </message>
    <message>
        <source>随机点</source>
        <translation>Random points</translation>
    </message>
    <message>
        <source>点列表（颜色越深越密）</source>
        <translation>Point list (darker is denser)</translation>
    </message>
    <message>
        <source>地图</source>
        <translation>Map</translation>
    </message>
</context>
<context>
    <name>pointtool::MapWindow</name>
    <message>
        <source>地图</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>经度 %1°  纬度 %2°</source>
        <translation>Longitude %1°  Latitude %2°</translation>
    </message>
    <message>
        <source>正在读取点列表…</source>
        <translation>Reading the point list…</translation>
    </message>
    <message>
        <source>保存地图</source>
        <translation>Save the map</translation>
    </message>
    <message>
        <source>PNG 图像 (*.png);;SVG 图像 (*.svg);;PDF 文档 (*.pdf)</source>
        <translation>PNG image (*.png);;SVG image (*.svg);;PDF document (*.pdf)</translation>
    </message>
    <message>
        <source>无法保存“%1”：%2</source>
        <translation>Cannot save “%1”: %2</translation>
    </message>
</context>
<context>
    <name>pointtool::ProgressDialog</name>
    <message>
        <source>%1 个点</source>
        <translation>%1 points</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>已读取 %1</source>
        <translation>Read %1</translation>
    </message>
    <message>
        <source>已写入 %1</source>
        <translation>Written %1</translation>
    </message>
    <message>
        <source>%1，共 %2（%3%）</source>
        <translation>%1 of %2 (%3%)</translation>
    </message>
    <message>
        <source>剩余时间：约 %1</source>
        <translation>Time left: about %1</translation>
    </message>
    <message>
        <source>剩余时间：正在估计…</source>
        <translation>Time left: estimating…</translation>
    </message>
    <message>
        <source>正在取消…</source>
        <translation>Cancelling…</translation>
    </message>
</context>
</TS>
